/*
 * Edits one queued download in a window of its own. CaricaDettagli fills the fields from the
 * table_download row with the given id. Saving writes the link, passwords and extract flag back to
 * that row, and mirrors the link and password in the queue model if the row is still there. A
 * changed group is renamed on every row that shared it. EditoriDettagli opens an editor whenever
 * ListeCoda emits ModificaDownload, keeps at most one per id, does nothing until ImpostaDatabase
 * has set a database, and tracks its windows with QPointer so closed ones drop out.
 */
#include "queue/ui/formdettagli.h"

#include "common/diagnostica.h"
#include "common_ui/icone.h"
#include "common_ui/messagebox.h"
#include "queue/comandicoda.h"
#include "queue/database.h"
#include "queue/righe.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <optional>

namespace tarvolin::queue {

namespace {
// Every model lookup in this file is in the queue list; rows shown in the history lists are not
// edited.
constexpr TipoLista kCoda = TipoLista::Coda;
} // namespace

TForm_DettagliDownload::TForm_DettagliDownload(ListeCoda& code, Database& db, const QString& id,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window), code_(code), db_(db), id_(id) {
    setObjectName(QStringLiteral("TForm_DettagliDownload"));
    setWindowTitle(QStringLiteral("Dettagli del download"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(749, 213);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(48, 48);
    Image1->setPixmap(IconaProgramma().pixmap(48, 48));

    auto campo = [this](const char* nome) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(nome));
        return edit;
    };
    Download = campo("Download");
    PasswordDownload = campo("PasswordDownload");
    GruppoDownload = campo("GruppoDownload");
    EstraiArchivio =
        new QCheckBox(QStringLiteral("Estrai l'archivio al termine del download"), this);
    EstraiArchivio->setObjectName(QStringLiteral("EstraiArchivio"));
    PasswordArchivio = campo("PasswordArchivio");
    BtSalvaModifiche = new QPushButton(QStringLiteral("Salva modifiche"), this);
    BtSalvaModifiche->setObjectName(QStringLiteral("BtSalvaModifiche"));

    // Column 0 holds the icon across rows 0 to 2, column 1 the captions and column 2 the fields.
    // Only column 2 takes extra width.
    auto* griglia = new QGridLayout(this);
    griglia->setContentsMargins(12, 10, 12, 10);
    griglia->setVerticalSpacing(4);
    griglia->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    griglia->addWidget(new QLabel(QStringLiteral("Link di download : "), this), 0, 1);
    griglia->addWidget(Download, 0, 2);
    griglia->addWidget(new QLabel(QStringLiteral("Password download : "), this), 1, 1);
    griglia->addWidget(PasswordDownload, 1, 2);
    griglia->addWidget(new QLabel(QStringLiteral("Gruppo : "), this), 2, 1);
    griglia->addWidget(GruppoDownload, 2, 2);
    griglia->addWidget(EstraiArchivio, 3, 2);
    griglia->addWidget(new QLabel(QStringLiteral("Password archivio : "), this), 4, 1);
    griglia->addWidget(PasswordArchivio, 4, 2);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(BtSalvaModifiche);
    griglia->addLayout(pulsanti, 5, 1, 1, 2);
    griglia->setColumnStretch(2, 1);

    connect(BtSalvaModifiche, &QPushButton::clicked, this,
            &TForm_DettagliDownload::BtSalvaModificheClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm_DettagliDownload::CaricaDettagli(const QString& id) {
    // Everything is reset before the query, so a missing or unreadable row leaves empty fields and
    // an empty loaded group.
    id_ = id;
    gruppoCaricato_.clear();
    for (QLineEdit* edit : {Download, PasswordDownload, GruppoDownload, PasswordArchivio})
        edit->clear();
    EstraiArchivio->setChecked(false);
    try {
        const RowSet row =
            db_.Query(QStringLiteral("SELECT * FROM table_download WHERE id = ?"), {id});
        // When no row has this id, the editor stays open with empty fields.
        if (row.Eof())
            return;
        Download->setText(row.Value(QStringLiteral("link")));
        PasswordDownload->setText(row.Value(QStringLiteral("passlink")));
        // Kept separately from the field, so salva can tell whether the user changed the group.
        gruppoCaricato_ = row.Value(QStringLiteral("gruppo"));
        GruppoDownload->setText(gruppoCaricato_);
        const std::optional<bool> estrai = LeggiBooleano(row.Value(QStringLiteral("autoextract")));
        // An unreadable autoextract value ends loading here. The checkbox stays unchecked and the
        // archive password stays empty.
        if (!estrai)
            return;
        EstraiArchivio->setChecked(*estrai);
        PasswordArchivio->setText(row.Value(QStringLiteral("passwordarchivio")));
    } catch (const DatabaseError& e) {
        // An unreadable row leaves the rest empty for the user to fill in.
        qCDebug(lcCoda) << "row details not read:" << e.what();
    }
}

void TForm_DettagliDownload::BtSalvaModificheClick() {
    // Only the link is required; the passwords and the group may be empty.
    if (Download->text().isEmpty()) {
        MostraMessaggio(this, QStringLiteral("Il link di download non può essere vuoto!"),
                        QStringLiteral("Attenzione"), Icona::Avviso);
        return;
    }
    try {
        // close() runs only when salva returns, so a database failure keeps the window and its
        // edits.
        salva();
        close();
    } catch (const DatabaseError& e) {
        // Left open, so the user does not take the edit for stored and can save again.
        qCDebug(lcCoda) << "row details not saved:" << e.what();
    }
}

void TForm_DettagliDownload::salva() {
    // Looked up now, not when opened: the row may have been deleted or moved meanwhile.
    ModelloCoda& m = code_.Modello();
    // A negative position means the row is not in the queue list; in that case only the database
    // is updated.
    if (const int p = m.Posizione(kCoda, id_); p >= 0) {
        // The caption becomes the link, matching rows loaded into the queue from the database.
        m.ImpostaDidascalia(kCoda, p, Download->text());
        m.ImpostaCella(kCoda, p, cella::Link, Download->text());
        m.ImpostaCella(kCoda, p, cella::Password, PasswordDownload->text());
    }
    // The update is keyed by id, so it reaches the row whichever list currently shows it.
    db_.Execute(QStringLiteral("UPDATE table_download SET link = ?, passlink = ?, autoextract = ?, "
                               "passwordarchivio = ? WHERE id = ?"),
                {Download->text(), PasswordDownload->text(),
                 TestoBooleano(EstraiArchivio->isChecked()), PasswordArchivio->text(), id_});
    // Compared with the group as loaded, not with the database's current value.
    if (GruppoDownload->text() != gruppoCaricato_)
        rinominaGruppo(GruppoDownload->text());
}

void TForm_DettagliDownload::rinominaGruppo(const QString& nuovo) {
    ModelloCoda& m = code_.Modello();
    // The row had no group, so there is no shared name to follow, and only this row gets the new
    // one.
    if (gruppoCaricato_.isEmpty()) {
        db_.Execute(QStringLiteral("UPDATE table_download SET gruppo = ? WHERE id = ?"),
                    {nuovo, id_});
        // For a name that NomeGruppoAutomatico accepts, the database changes but the list cells
        // are left as they were.
        if (NomeGruppoAutomatico(nuovo))
            return;
        if (const int p = m.Posizione(kCoda, id_); p >= 0)
            m.ImpostaCella(kCoda, p, cella::Gruppo, nuovo);
        return;
    }
    // A group is one name shared by its rows, so renaming it from one row renames it for all,
    // completed and failed ones included.
    db_.Execute(QStringLiteral("UPDATE table_download SET gruppo = ? WHERE gruppo = ?"),
                {nuovo, gruppoCaricato_});
    if (NomeGruppoAutomatico(nuovo))
        return;
    for (int i = 0; i < m.NumeroRighe(kCoda); ++i) {
        if (m.Riga(kCoda, i).Cella(cella::Gruppo) == gruppoCaricato_)
            m.ImpostaCella(kCoda, i, cella::Gruppo, nuovo);
    }
}

EditoriDettagli::EditoriDettagli(ListeCoda& code, QObject* parent) : QObject(parent), code_(code) {
    // A double-click, or the "Modifica download" menu entry in the queue list, reaches Apri
    // through this connection.
    connect(&code_, &ListeCoda::ModificaDownload, this, &EditoriDettagli::Apri);
}

EditoriDettagli::~EditoriDettagli() {
    // The list is copied first, because deleting an editor emits destroyed, and the handler below
    // then removes it from finestreDettagli_ while the loop is still running.
    const QList<QPointer<QWidget>> finestre = finestreDettagli_;
    for (const QPointer<QWidget>& finestra : finestre)
        delete finestra.data();
}

void EditoriDettagli::Apri(QTreeWidgetItem* riga) {
    // Nothing opens until a database has been set through ImpostaDatabase.
    if (db_ == nullptr || riga == nullptr)
        return;
    // A row that is being downloaded cannot be edited. The warning has no parent window.
    if (VistaCoda::Icona(riga) == IconaInCorso) {
        MostraMessaggio(nullptr, QStringLiteral("Non puoi modificare un download in corso!"),
                        QStringLiteral("Attenzione"), Icona::Avviso);
        return;
    }
    const QString id = VistaCoda::Cella(riga, cella::Id);
    // A second request for the same id brings the existing editor to the front rather than opening
    // another.
    if (TForm_DettagliDownload* aperto = EditorePer(id)) {
        aperto->show();
        aperto->raise();
        aperto->activateWindow();
        return;
    }
    // No parent: each editor is a window of its own, with its own task-bar entry.
    auto* editore = new TForm_DettagliDownload(code_, *db_, id);
    // Loaded after construction, because the constructor only stores the id.
    editore->CaricaDettagli(id);
    finestreDettagli_.append(editore);
    // When an editor closes and deletes itself, this removes its entry, along with any pointer
    // already null.
    connect(editore, &QObject::destroyed, this, [this](QObject* distrutto) {
        finestreDettagli_.removeIf([distrutto](const QPointer<QWidget>& p) {
            return p.isNull() || p.data() == distrutto;
        });
    });
    editore->show();
}

int EditoriDettagli::Aperti() const {
    // Editors already deleted show up as null pointers until their destroyed handler runs; they
    // are not counted.
    int aperti = 0;
    for (const QPointer<QWidget>& finestra : finestreDettagli_)
        aperti += finestra.isNull() ? 0 : 1;
    return aperti;
}

TForm_DettagliDownload* EditoriDettagli::EditorePer(const QString& id) const {
    for (const QPointer<QWidget>& finestra : finestreDettagli_) {
        // Null entries fail the cast check and are skipped.
        auto* editore = qobject_cast<TForm_DettagliDownload*>(finestra.data());
        if (editore != nullptr && editore->Id() == id)
            return editore;
    }
    return nullptr;
}

} // namespace tarvolin::queue
