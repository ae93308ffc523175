/*
 * Ties one ModelloCoda to three VistaCoda lists, shown as tabs of one QTabWidget: the queue,
 * failed transfers and completed transfers. It carries out what their context menus, delete key,
 * double-click and row icons ask for. A change is written to the database through the queue table
 * functions first and then mirrored in the model. After a change in counts,
 * AggiornaTitoliListaDownload rewrites the tab titles and emits InCodaCambiato. Batch actions on
 * checked rows run through perRigheAllIndietro, which walks the rows from the last one inside one
 * transaction. Starting, stopping and editing a download are left to the receivers of
 * AvviaDownload, InterrompiDownload and ModificaDownload.
 */
#include "listecoda.h"

#include "common/diagnostica.h"
#include "common/funzioni.h"
#include "common/statoprocesso.h"
#include "common_ui/desktop.h"
#include "common_ui/messagebox.h"
#include "platform/shell.h"
#include "queue/comandicoda.h"
#include "queue/database.h"
#include "queue/intake.h"
#include "queue/modellocoda.h"
#include "queue/ui/vistacoda.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QTabWidget>

#include <optional>

namespace tarvolin::queue {

namespace {

// Shown in the state and size cells of a row that has just been queued or requeued.
const QString kInCoda = QStringLiteral("In coda");
const QString kNd = QStringLiteral("n/d");

QAction* voce(QMenu* menu, const char* name, const QString& testo) {
    QAction* action = menu->addAction(testo);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Suspends a list's redrawing for the lifetime of the object.
class SenzaRidisegno {
public:
    // Updates stay off until the object is destroyed, including when a DatabaseError ends the
    // scope early, so a batch of inserted rows is painted once.
    explicit SenzaRidisegno(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~SenzaRidisegno() { w_->setUpdatesEnabled(true); }
    SenzaRidisegno(const SenzaRidisegno&) = delete;
    SenzaRidisegno& operator=(const SenzaRidisegno&) = delete;

private:
    QWidget* w_;
};

} // namespace

ListeCoda::ListeCoda(VistaCoda* lista, VistaCoda* nonCompletati, VistaCoda* completati,
                     QTabWidget* schede, QObject* parent)
    : QObject(parent), lista_(lista), nonCompletati_(nonCompletati), completati_(completati),
      schede_(schede), modello_(new ModelloCoda(this)) {
    // All three views show the same model; each one displays the list of its own Tipo().
    for (VistaCoda* vista : {lista_, nonCompletati_, completati_})
        vista->Mostra(*modello_);
    lista_->setObjectName(QStringLiteral("Lista"));
    nonCompletati_->setObjectName(QStringLiteral("ListaNonCompletati"));
    completati_->setObjectName(QStringLiteral("ListaCompletati"));
    creaMenu();
    for (VistaCoda* vista : {lista_, nonCompletati_, completati_}) {
        connect(vista, &VistaCoda::IconaPremuta, this,
                [this, vista](QTreeWidgetItem* riga) { IconaPremuta(vista, riga); });
    }
    // In the queue, the delete key asks before deleting. In the two history lists it deletes
    // checked rows without asking.
    connect(lista_, &VistaCoda::CancellaPremuto, this, &ListeCoda::EliminaSelezionati);
    connect(nonCompletati_, &VistaCoda::CancellaPremuto, this,
            [this] { Nascondi(nonCompletati_, false); });
    connect(completati_, &VistaCoda::CancellaPremuto, this,
            [this] { Nascondi(completati_, false); });
    // A double-click on a row that is not selected is ignored.
    connect(lista_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* riga) {
        if (riga != nullptr && riga->isSelected())
            emit ModificaDownload(riga);
    });
}

void ListeCoda::creaMenu() {
    PopupDownload = new QMenu(lista_);
    PopupDownload->setObjectName(QStringLiteral("PopupDownload"));
    connect(voce(PopupDownload, "SelezionaTuttiDownload", QStringLiteral("Seleziona tutti")),
            &QAction::triggered, this, [this] { SpuntaTutti(lista_, true); });
    connect(voce(PopupDownload, "DeselezionaTuttiDownload", QStringLiteral("Deseleziona tutti")),
            &QAction::triggered, this, [this] { SpuntaTutti(lista_, false); });
    connect(voce(PopupDownload, "Modificadownload1", QStringLiteral("Modifica download")),
            &QAction::triggered, this, [this] {
                if (QTreeWidgetItem* riga = lista_->currentItem();
                    riga != nullptr && riga->isSelected())
                    emit ModificaDownload(riga);
            });
    connect(voce(PopupDownload, "NascondiCompletati",
                 QStringLiteral("Nascondi dalla lista i download completati")),
            &QAction::triggered, this, &ListeCoda::NascondiCompletati);
    connect(voce(PopupDownload, "Copialinknegliappunti1",
                 QStringLiteral("Copia negli appunti i link dei download selezionati")),
            &QAction::triggered, this, [this] { CopiaColonnaSpuntati(lista_, cella::Link); });
    // Its behaviour belongs to the scheduler.
    voce(PopupDownload, "Rimettiincodaperildownloadautomatico1",
         QStringLiteral("Rimetti in coda per il download automatico"));
    connect(voce(PopupDownload, "Rimuoviilgruppodagliannunciselezionati1",
                 QStringLiteral("Rimuovi il gruppo dagli annunci selezionati")),
            &QAction::triggered, this, &ListeCoda::RimuoviGruppoSpuntati);
    connect(voce(PopupDownload, "Aprilinksusubrowser1", QStringLiteral("Apri link su su browser")),
            &QAction::triggered, this, &ListeCoda::ApriLinkSelezionato);

    struct Nomi {
        const char *seleziona, *deseleziona, *nascondi, *nascondiTutti, *rimetti, *copia;
    };
    // Both history lists get the same six actions; only the object names differ.
    auto menuStorico = [this](VistaCoda* vista, const char* nomeMenu, const Nomi& n) {
        auto* menu = new QMenu(vista);
        menu->setObjectName(QString::fromLatin1(nomeMenu));
        connect(voce(menu, n.seleziona, QStringLiteral("Seleziona tutti")), &QAction::triggered,
                this, [vista] { SpuntaTutti(vista, true); });
        connect(voce(menu, n.deseleziona, QStringLiteral("Deseleziona tutti")), &QAction::triggered,
                this, [vista] { SpuntaTutti(vista, false); });
        connect(
            voce(menu, n.nascondi, QStringLiteral("Nascondi dalla lista i download selezionati")),
            &QAction::triggered, this, [this, vista] { Nascondi(vista, false); });
        connect(voce(menu, n.nascondiTutti, QStringLiteral("Nascondi tutti dalla lista")),
                &QAction::triggered, this, [this, vista] { Nascondi(vista, true); });
        connect(voce(menu, n.rimetti,
                     QStringLiteral("Metti nuovamente in coda i download selezionati")),
                &QAction::triggered, this, [this, vista] { RimettiInCodaSpuntati(vista); });
        // The index of the link cell depends on the list, so the view reports it. For example, the
        // link is the third cell of a completed row, the fourth of a failed row and the seventh of
        // a queued row.
        connect(voce(menu, n.copia,
                     QStringLiteral("Copia negli appunti i link dei download selezionati")),
                &QAction::triggered, this,
                [this, vista] { CopiaColonnaSpuntati(vista, vista->CellaLink()); });
        return menu;
    };
    PopupIncompleti =
        menuStorico(nonCompletati_, "PopupIncompleti",
                    {"SelezionaTuttiIncompleti", "DeselezionaTuttiIncompletii",
                     "NascondiDaIncompleti", "NascondiTuttiDaIncompleti",
                     "RimettiInCodaDaIncompleti", "Copianegliappuntiilinkdeidownloadselezionati1"});
    PopupCompletati =
        menuStorico(completati_, "PopupCompletati",
                    {"SelezionatuttiCompletati1", "DeselezionatuttiCompletati1",
                     "Nascondidallalista1", "Nascondituttidallalista1", "Rimettiincodaneidownload1",
                     "Copialinkselezionatinegliappunti1"});
    for (auto [vista, menu] :
         {std::pair{lista_, PopupDownload}, std::pair{nonCompletati_, PopupIncompleti},
          std::pair{completati_, PopupCompletati}}) {
        // The custom policy makes the view emit customContextMenuRequested with a viewport
        // position, which is mapped to global coordinates for the popup.
        vista->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is the context object, so the connection ends when the menu is deleted.
        connect(vista, &QWidget::customContextMenuRequested, menu,
                [v = vista, m = menu](const QPoint& pos) {
                    m->popup(v->viewport()->mapToGlobal(pos));
                });
    }
}

QTreeWidgetItem* ListeCoda::AggiungiInCoda(const QString& didascalia, const QString& gruppo,
                                           const QString& link, const QString& passlink,
                                           const QString& id) {
    // Nine cells in queue order: size "n/d", state "In coda", three empty cells, the displayed
    // group, the link, the download password and the id.
    return lista_->AggiungiRiga(didascalia, IconaInCoda,
                                {kNd, kInCoda, QString(), QString(), QString(),
                                 GruppoVisibile(gruppo), link, passlink, id});
}

bool ListeCoda::AggiungiListaLink(const QString& testo, const QString& passlink,
                                  const QString& passwordArchivio, const QString& gruppo,
                                  bool autoExtract, QWidget* finestra) {
    // Stays empty when there is no database or when the insert threw; both cases show the same
    // message.
    std::optional<QList<LinkAggiunto>> aggiunti;
    try {
        if (db_ != nullptr)
            aggiunti = AggiungiLink(*db_, testo, passlink, passwordArchivio, gruppo, autoExtract);
    } catch (const DatabaseError& e) {
        // The transaction was undone: nothing to show, and the links are the user's to retry.
        qCDebug(lcCoda) << "links not queued, transaction rolled back:" << e.what();
    }
    if (!aggiunti) {
        // The message is parented to the calling window if one is given, otherwise to the main
        // window.
        MostraMessaggio(finestra != nullptr ? finestra : lista_->window(),
                        QStringLiteral("Non è stato possibile salvare i link nel database: "
                                       "riprova."),
                        QStringLiteral("Attenzione"), Icona::Avviso);
        return false;
    }
    // Tab titles are not refreshed here; the add-links window calls AggiornaTitoliListaDownload
    // after a successful add.
    SenzaRidisegno sospeso(lista_);
    for (const LinkAggiunto& a : *aggiunti)
        AggiungiInCoda(a.testo, gruppo, a.link, passlink, QString::number(a.id));
    return true;
}

void ListeCoda::aggiungiCompletato(const RigaTabella& r) {
    completati_->AggiungiRiga(
        r.nomefile, IconaCompletato,
        {DimensioneCompletato(r.dimensione), GruppoVisibile(r.gruppo), r.link, r.passlink, r.id});
}

void ListeCoda::aggiungiNonCompletato(const RigaTabella& r) {
    // A failed row with no file name shows its link as the caption, and an empty size shows "n/d".
    nonCompletati_->AggiungiRiga(r.nomefile.isEmpty() ? r.link : r.nomefile, IconaFallito,
                                 {r.dimensione.isEmpty() ? kNd : r.dimensione,
                                  QStringLiteral("Errore download"), GruppoVisibile(r.gruppo),
                                  r.link, r.passlink, r.id});
}

void ListeCoda::CaricaLista() {
    if (db_ == nullptr)
        return;
    // A list that cannot be read stays empty; the rows wait in the database.
    const auto carica = [this](VistaCoda* vista, const QString& stato, int limite,
                               const std::function<void(const RigaTabella&)>& aggiungi) {
        SenzaRidisegno sospeso(vista);
        try {
            for (const RigaTabella& riga : LeggiRighe(*db_, stato, limite))
                aggiungi(riga);
        } catch (const DatabaseError& e) {
            qCDebug(lcCoda) << "list" << stato << "not loaded:" << e.what();
        }
    };
    // Status "0" goes to the queue with limit 0; "1" goes to the completed list and "2" to the
    // failed list, each with limit 500. The values are passed to LeggiRighe as they are, and
    // queued rows show their link as the caption.
    carica(lista_, QStringLiteral("0"), 0, [this](const RigaTabella& r) {
        AggiungiInCoda(r.link, r.gruppo, r.link, r.passlink, r.id);
    });
    carica(completati_, QStringLiteral("1"), 500,
           [this](const RigaTabella& r) { aggiungiCompletato(r); });
    carica(nonCompletati_, QStringLiteral("2"), 500,
           [this](const RigaTabella& r) { aggiungiNonCompletato(r); });
    AggiornaTitoliListaDownload();
}

void ListeCoda::AggiornaTitoliListaDownload() {
    // For example, 12 queued rows give "Download in coda/attivi (12)"; the same count is emitted
    // below.
    schede_->setTabText(schede_->indexOf(lista_),
                        QStringLiteral("Download in coda/attivi (%1)").arg(lista_->NumeroRighe()));
    schede_->setTabText(
        schede_->indexOf(nonCompletati_),
        QStringLiteral("Trasferimenti non completati (%1)").arg(nonCompletati_->NumeroRighe()));
    schede_->setTabText(
        schede_->indexOf(completati_),
        QStringLiteral("Trasferimenti completati (%1)").arg(completati_->NumeroRighe()));
    emit InCodaCambiato(lista_->NumeroRighe());
}

void ListeCoda::perRigheAllIndietro(TipoLista tipo, bool soloSpuntate,
                                    const std::function<void(int posizione)>& azione) {
    if (db_ == nullptr)
        return;
    try {
        // One transaction covers the whole batch. An error in a single row is caught inside the
        // loop, so the commit still runs for the rows that succeeded.
        Transazione transazione(*db_);
        // Walks backwards because azione may remove row i. With rows 0 to 4, removing row 3 leaves
        // rows 0 to 2 at their positions, still waiting to be visited.
        for (int i = modello_->NumeroRighe(tipo) - 1; i >= 0; --i) {
            if (soloSpuntate && !modello_->Riga(tipo, i).spuntata)
                continue;
            try {
                azione(i);
            } catch (const DatabaseError& e) {
                // This row stays as it was; the others go on.
                qCDebug(lcCoda) << "row left as it was:" << e.what();
            }
        }
        transazione.Commit();
    } catch (const DatabaseError& e) {
        // No transaction could be had, or the commit failed: the rows are back at the next start.
        qCDebug(lcCoda) << "rows' change rolled back:" << e.what();
    }
}

void ListeCoda::EliminaSelezionati() {
    // Acts only while the queue tab is showing.
    if (schede_->currentWidget() != lista_)
        return;
    if (MostraMessaggio(
            lista_->window(), QStringLiteral("Eliminare i link selezionati nella lista?"),
            QStringLiteral("Conferma"), Icona::Avviso, Pulsanti::SiNo) == Risposta::Si) {
        // Only checked rows are deleted. Rows whose state is "Download", and ids listed in
        // RigheTenute, are kept.
        perRigheAllIndietro(TipoLista::Coda, true, [this](int i) {
            const RigaCoda& riga = modello_->Riga(TipoLista::Coda, i);
            const QString id = riga.Cella(cella::Id);
            if (riga.Cella(cella::Stato) == QLatin1String("Download") ||
                modello_->RigheTenute.contains(id))
                return;
            // The database row is deleted first, so if that throws, the model row stays as well.
            EliminaRigaTabella(*db_, id);
            modello_->Rimuovi(TipoLista::Coda, i);
        });
    }
    // Runs even when the user answers no.
    AggiornaTitoliListaDownload();
}

void ListeCoda::NascondiCompletati() {
    // Moves completed rows to the completed list, skipping ids in RigheTenute. No database call is
    // made here.
    for (int i = modello_->NumeroRighe(TipoLista::Coda) - 1; i >= 0; --i) {
        const RigaCoda& riga = modello_->Riga(TipoLista::Coda, i);
        if (riga.icona != IconaCompletato || modello_->RigheTenute.contains(riga.Cella(cella::Id)))
            continue;
        modello_->SpostaInCompletati(i);
    }
    AggiornaTitoliListaDownload();
}

void ListeCoda::RimuoviGruppoSpuntati() {
    perRigheAllIndietro(TipoLista::Coda, true, [this](int i) {
        // Row counts do not change, so the titles are not refreshed.
        RimuoviGruppoTabella(*db_, modello_->Id(TipoLista::Coda, i));
        modello_->ImpostaCella(TipoLista::Coda, i, cella::Gruppo, QString());
    });
}

void ListeCoda::ApriLinkSelezionato() {
    QTreeWidgetItem* riga = lista_->currentItem();
    if (riga != nullptr && riga->isSelected())
        ApriIndirizzo(VistaCoda::Cella(riga, cella::Link));
}

void ListeCoda::Nascondi(VistaCoda* vista, bool tutti) {
    const TipoLista tipo = vista->Tipo();
    // With tutti, every row of the list goes; otherwise only checked rows. Each one is also
    // deleted from the table, not just hidden.
    perRigheAllIndietro(tipo, !tutti, [this, tipo](int i) {
        EliminaRigaTabella(*db_, modello_->Id(tipo, i));
        modello_->Rimuovi(tipo, i);
    });
    AggiornaTitoliListaDownload();
}

bool ListeCoda::rimettiInCoda(TipoLista tipo, int posizione) {
    // The requeued row is appended to the end of the queue. The row leaves its own list whether or
    // not the table returned one, and the return value tells which happened.
    const std::optional<RigaTabella> r = RimettiInCodaTabella(*db_, modello_->Id(tipo, posizione));
    if (r)
        AggiungiInCoda(r->link, r->gruppo, r->link, r->passlink, r->id);
    modello_->Rimuovi(tipo, posizione);
    return r.has_value();
}

void ListeCoda::RimettiInCodaSpuntati(VistaCoda* vista) {
    const TipoLista tipo = vista->Tipo();
    // The result of rimettiInCoda is not used here.
    perRigheAllIndietro(tipo, true, [this, tipo](int i) { rimettiInCoda(tipo, i); });
    AggiornaTitoliListaDownload();
}

void ListeCoda::CopiaColonnaSpuntati(VistaCoda* vista, int cella) {
    QStringList valori;
    const ModelloCoda& m = vista->Modello();
    // Walks from the last row, so the lines come out reversed: checked rows A, B, C give
    // "C\r\nB\r\nA".
    for (int i = m.NumeroRighe(vista->Tipo()) - 1; i >= 0; --i) {
        if (m.Riga(vista->Tipo(), i).spuntata)
            valori << m.Riga(vista->Tipo(), i).Cella(cella);
    }
    const QString testo = valori.join(QStringLiteral("\r\n"));
    if (testo.isEmpty())
        return;
    // Stored in the process state before the clipboard is set.
    Processo().UltimoTestoAppunti = testo;
    QGuiApplication::clipboard()->setText(testo);
}

void ListeCoda::SpuntaTutti(VistaCoda* vista, bool spunta) {
    ModelloCoda& m = vista->Modello();
    for (int i = 0; i < m.NumeroRighe(vista->Tipo()); ++i)
        m.Spunta(vista->Tipo(), i, spunta);
}

void ListeCoda::MostraNellaCartella(const QString& nomeFile) {
    // The path is the download folder, then the file's subfolder when AlwaysFolder is on, then the
    // name. The folder opens only when that path is an existing file.
    QString percorso = opzioni_.CompleteDir();
    if (opzioni_.AlwaysFolder())
        percorso += SottocartellaFile(nomeFile);
    percorso += nomeFile;
    if (QFileInfo(percorso).isFile())
        platform::shell().showInFolder(percorso);
}

void ListeCoda::rimettiInCodaSulPosto(int i) {
    ModelloCoda& m = *modello_;
    constexpr TipoLista coda = TipoLista::Coda;
    // The row keeps its place in the queue; only its table state and its cells are reset. The
    // database call comes first, so a throw leaves the cells unchanged.
    RimettiInCodaTabella(*db_, m.Id(coda, i));
    m.ImpostaDidascalia(coda, i, m.Riga(coda, i).Cella(cella::Link));
    m.ImpostaCella(coda, i, cella::Size, kNd);
    m.ImpostaCella(coda, i, cella::Stato, kInCoda);
    m.ImpostaCella(coda, i, cella::Fine, QString());
    m.ImpostaIcona(coda, i, IconaInCoda);
}

void ListeCoda::IconaPremuta(VistaCoda* vista, QTreeWidgetItem* item) {
    const TipoLista tipo = vista->Tipo();
    // The action depends on the list and the icon. In the queue, a queued or stopped row starts, a
    // running row is interrupted and a failed row is reset in place. A completed row in the queue
    // or the completed list opens its folder. A failed row in the failed list moves to the queue.
    const int posizione = vista->Posizione(item);
    const RigaCoda& riga = modello_->Riga(tipo, posizione);
    const int icona = riga.icona;
    try {
        if (vista == lista_ && (icona == IconaInCoda || icona == IconaFermo))
            emit AvviaDownload(riga.Cella(cella::Id));
        else if (vista == lista_ && icona == IconaInCorso)
            emit InterrompiDownload(riga.Cella(cella::Id));
        else if (vista != nonCompletati_ && icona == IconaCompletato)
            MostraNellaCartella(riga.didascalia);
        else if (vista == lista_ && icona == IconaFallito && db_ != nullptr)
            rimettiInCodaSulPosto(posizione);
        else if (vista == nonCompletati_ && icona == IconaFallito && db_ != nullptr) {
            // The failed list loses a row and the queue gains one, so both tab counts change.
            rimettiInCoda(tipo, posizione);
            AggiornaTitoliListaDownload();
        }
    } catch (const DatabaseError& e) {
        // The row keeps its state; a later click may try again.
        qCDebug(lcCoda) << "row not requeued:" << e.what();
    }
}

void ListeCoda::ApriCartellaDownload() {
    ApriIndirizzo(opzioni_.CompleteDir());
}

void ListeCoda::ApriCartellaTemp() {
    ApriIndirizzo(opzioni_.TempDir());
}

} // namespace tarvolin::queue
