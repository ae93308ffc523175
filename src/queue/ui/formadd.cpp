/*
 * Runs the add-links window. The user types or pastes links, can rewrite host domains with three
 * buttons, then submits them with a group name, a download password and archive options. On submit
 * each line is trimmed. A lone link-folder address goes to ListeCoda through the
 * CartellaLinkRichiesta signal; anything else is validated, checked against the 500-row queue
 * limit and passed to ListeCoda::AggiungiListaLink. A mouse move over the empty link box pastes
 * the clipboard when it reads like a link. ApriAggiungi creates, shows and registers each window
 * in FinestreAggiungi, and the destructor takes it out again.
 */
#include "formadd.h"

#include "common/deployment.h"
#include "common/statoprocesso.h"
#include "common_ui/finestre.h"
#include "common_ui/messagebox.h"
#include "common_ui/nominato.h"
#include "queue/intake.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvolin::queue {

namespace {

// QList::value gives an empty string when the deployment lists fewer domains than i. A missing
// domain therefore leaves an empty part in the button captions, and RiscriviDomini skips it.
QString dominio(int i) {
    return deployment().hostDomains.value(i);
}

} // namespace

bool SembraLink(const QString& testo) {
    return testo.startsWith(QLatin1String("WWW."), Qt::CaseInsensitive) ||
           testo.startsWith(QLatin1String("HTTP:"), Qt::CaseInsensitive) ||
           testo.startsWith(QLatin1String("HTTPS:"), Qt::CaseInsensitive);
}

bool DaIncollare(const QString& appunti) {
    // 1024 * 1024 = 1,048,576 characters. A longer clipboard text is not pasted, even when it
    // starts like a link.
    constexpr qsizetype kMassimo = 1024 * 1024;
    return appunti.size() <= kMassimo && SembraLink(appunti);
}

// The 500 in this text is written out, so changing kMassimoInCoda leaves the message as it is.
QString MessaggioCodaPiena() {
    return QStringLiteral("Per non rallentare troppo il computer e Tarvolin, è possibile inserire "
                          "un massimo di 500 download in coda.");
}

TForm_Add::TForm_Add(ListeCoda& code, std::function<bool()> autoExtractOpzioni, bool standAlone)
    : QWidget(nullptr, Qt::Window), code_(code),
      autoExtractOpzioni_(std::move(autoExtractOpzioni)) {
    setObjectName(QStringLiteral("TForm_Add"));
    // With this attribute, close() schedules deletion, and deletion runs the destructor that
    // unregisters the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aggiungi Link"));
    if (standAlone)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(641, 486);
    creaControlli();
    // This is a signal-to-signal connection: ListeCoda re-emits the request, so its receivers get
    // both the text and this dialog.
    connect(this, &TForm_Add::CartellaLinkRichiesta, &code_, &ListeCoda::CartellaLinkRichiesta);
    // Centres the fixed-size window on the primary screen's usable area. With no screen, the
    // window stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm_Add::~TForm_Add() {
    // Drops this window and any entries already destroyed, so the registry holds only live
    // add-links windows.
    QList<QPointer<QWidget>>& aperte = FinestreAggiungi();
    aperte.removeIf([this](const QPointer<QWidget>& w) { return w.isNull() || w == this; });
}

void TForm_Add::creaControlli() {
    Label1 = named(new QLabel(QStringLiteral(
                       "Inserisci i link da scaricare oppure passa con il mouse sopra se li hai "
                       "copiati tra gli appunti di windows.")),
                   "Label1");
    Label1->setWordWrap(true);
    ListaLink = named(new QPlainTextEdit, "ListaLink");
    ListaLink->setLineWrapMode(QPlainTextEdit::NoWrap);
    ListaLink->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListaLink->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse tracking makes the viewport send MouseMove without a pressed button, which the hover
    // paste needs. The filter sits on the viewport because QPlainTextEdit receives its mouse
    // events there.
    ListaLink->viewport()->setMouseTracking(true);
    ListaLink->viewport()->installEventFilter(this);

    // The three domains are read once and captured by value in the button lambdas below.
    const QString com = dominio(0), eu = dominio(1), me = dominio(2);
    BtComEu = named(new QPushButton(com + QStringLiteral(" -> ") + eu), "BtComEu");
    BtComMe = named(new QPushButton(com + QStringLiteral(" -> ") + me), "BtComMe");
    // Two sources and one target: occurrences of me are replaced first, then those of eu, both by
    // com.
    BtAllCom = named(new QPushButton(me + QStringLiteral(", ") + eu + QStringLiteral(" -> ") + com),
                     "BtAllCom");
    connect(BtComEu, &QPushButton::clicked, this, [this, com, eu] { RiscriviDomini({com}, eu); });
    connect(BtComMe, &QPushButton::clicked, this, [this, com, me] { RiscriviDomini({com}, me); });
    connect(BtAllCom, &QPushButton::clicked, this, [this, com, eu, me] {
        RiscriviDomini({me, eu}, com);
    });

    NomeGruppo = named(new QLineEdit, "NomeGruppo");
    NomeGruppo->setToolTip(QStringLiteral(
        "Questo campo sarà il titolo del gruppo di link, la cartella creata avrà questo nome"));
    AggiungiBt =
        named(new QPushButton(QStringLiteral("Aggiungi alla lista dei download")), "AggiungiBt");
    connect(AggiungiBt, &QPushButton::clicked, this, &TForm_Add::AggiungiBtClick);
    Password = named(new QLineEdit, "Password");
    AutoExtract =
        named(new QCheckBox(QStringLiteral("Estrai automaticamente al termine del download")),
              "AutoExtract");
    PasswordArchivio = named(new QLineEdit, "PasswordArchivio");

    // The grid has three columns: caption, field and a hint. AggiungiBt and AutoExtract span all
    // three.
    auto* grid = new QGridLayout;
    auto etichetta = [](const char* name, const QString& testo) {
        return named(new QLabel(testo), name);
    };
    grid->addWidget(etichetta("Label4", QStringLiteral("Nome gruppo : ")), 0, 0);
    grid->addWidget(NomeGruppo, 0, 1);
    grid->addWidget(
        etichetta("Label6", QStringLiteral("(Obbligatorio in caso di estrazione automatica)")), 0,
        2);
    // Right under the group: the tab order follows the grid.
    grid->addWidget(AggiungiBt, 1, 0, 1, 3);
    grid->addWidget(etichetta("labelpassword", QStringLiteral("Password download : ")), 2, 0);
    grid->addWidget(Password, 2, 1);
    grid->addWidget(
        etichetta("Label3",
                  QStringLiteral("(lascia il campo vuoto se il link non ha password di download)")),
        2, 2);
    grid->addWidget(AutoExtract, 3, 0, 1, 3);
    grid->addWidget(etichetta("Label2", QStringLiteral("Password archivio : ")), 4, 0);
    grid->addWidget(PasswordArchivio, 4, 1);
    grid->addWidget(
        etichetta("Label5",
                  QStringLiteral("(lascia il campo vuoto se l'archivio non ha password)")),
        4, 2);

    auto* domini = new QHBoxLayout;
    domini->addWidget(BtComEu);
    domini->addWidget(BtComMe);
    domini->addWidget(BtAllCom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ListaLink, 1);
    layout->addLayout(domini);
    layout->addLayout(grid);
}

void TForm_Add::RiscriviDomini(const QStringList& da, const QString& a) {
    QString testo = ListaLink->toPlainText();
    for (const QString& d : da) {
        // An empty source, which comes from a domain the deployment lacks, is left out rather than
        // passed to replace.
        if (!d.isEmpty())
            testo.replace(d, a, Qt::CaseSensitive);
    }
    ListaLink->setPlainText(testo);
}

void TForm_Add::avviso(const QString& testo, const QString& didascalia) {
    MostraMessaggio(this, testo, didascalia, Icona::Avviso);
}

void TForm_Add::AggiungiBtClick() {
    // The lines are trimmed in place and then rejoined with '\n', so validation, the queue count
    // and AggiungiListaLink all see the same cleaned lines.
    QStringList righe = DividiRighe(ListaLink->toPlainText());
    bool rifilate = false;
    for (QString& riga : righe) {
        QString pulita = TrimRiga(riga);
        // Any line whose length changed marks the text for rewriting.
        rifilate = rifilate || pulita.size() != riga.size();
        riga = std::move(pulita);
    }
    const QString testo = righe.join(u'\n');
    // Relaying out a long text costs the window its responsiveness: only when it changed.
    if (rifilate)
        ListaLink->setPlainText(testo);

    const QStringList& dominiCartella = deployment().linkFolderDomains;
    // A single link-folder address goes to the folder import, not the queue. The button stays
    // disabled and the window stays open, because the signal's receivers take over the dialog.
    if (CartellaLinkSingola(testo, dominiCartella)) {
        AggiungiBt->setText(QStringLiteral("Tentativo di estrazione di filecrypt, attendere..."));
        AggiungiBt->setEnabled(false);
        emit CartellaLinkRichiesta(testo, this);
        return;
    }
    // A link-folder address mixed with other lines, or a line that is not a download URL, stops
    // here. The text is kept for editing.
    const EsitoValidazione esito = ValidaRighe(righe, dominiCartella);
    if (esito.tipo == EsitoValidazione::CartellaLink) {
        avviso(QStringLiteral("I link ") + esito.dominio +
                   QStringLiteral(" vanno inseriti separatamente ed uno per volta al fine di "
                                  "scompattarli e mostrarne il contenuto!"),
               QStringLiteral("ATTENZIONE"));
        return;
    }
    if (esito.tipo == EsitoValidazione::NonConforme) {
        avviso(QStringLiteral("Sembra che uno o più link inseriti non siano conformi ad un url di "
                              "download, verifica che siano corretti."),
               QStringLiteral("ATTENZIONE"));
        return;
    }
    // Counts the lines to add plus the rows already queued. With 480 queued and 30 lines the total
    // is 510, above 500, so nothing is added; 470 + 30 = 500 passes.
    if (righe.size() + code_.Lista()->NumeroRighe() > kMassimoInCoda) {
        avviso(MessaggioCodaPiena(), QStringLiteral("Errore di protezione"));
        return;
    }
    // The options' flag counts as well as the checkbox. If either asks for extraction and a
    // multi-part set has no group, a generated group name is filled in, as the hint on row 0
    // requires.
    if ((AutoExtract->isChecked() || autoExtractOpzioni_()) && NomeGruppo->text().isEmpty() &&
        ContieneMultiParte(righe))
        NomeGruppo->setText(GruppoAutomatico());
    // Only the checkbox is passed as the extract flag, not the options' value.
    if (!code_.AggiungiListaLink(testo, Password->text(), PasswordArchivio->text(),
                                 NomeGruppo->text(), AutoExtract->isChecked(), this))
        return; // open with its text, for another try
    ListaLink->clear();
    NomeGruppo->clear();
    Password->clear();
    close();
    // code_ refers to the lists, not to this window, and deletion after close() is deferred, so
    // this call still runs. It refreshes the tab counts to include the new rows.
    code_.AggiornaTitoliListaDownload();
}

bool TForm_Add::eventFilter(QObject* watched, QEvent* event) {
    // Pastes only into an empty box, so hovering never replaces typed text.
    if (watched == ListaLink->viewport() && event->type() == QEvent::MouseMove &&
        ListaLink->document()->isEmpty()) {
        const QString appunti = QGuiApplication::clipboard()->text();
        if (DaIncollare(appunti))
            ListaLink->setPlainText(appunti);
    }
    // The event still goes on to the base class, so the viewport handles the move as usual.
    return QWidget::eventFilter(watched, event);
}

TForm_Add* ApriAggiungi(ListeCoda& code, const std::function<bool()>& autoExtractOpzioni,
                        bool standAlone, bool copiaAutoExtract, const QString& testo,
                        QWidget* proprietario) {
    auto* dialogo = new TForm_Add(code, autoExtractOpzioni, standAlone);
    // The two-argument setParent keeps the dialog's window flags, so it stays a separate window.
    // Deleting the owner deletes the dialog with it.
    if (proprietario != nullptr)
        dialogo->setParent(proprietario, dialogo->windowFlags());
    if (!testo.isEmpty())
        dialogo->ListaLink->setPlainText(testo);
    // AutoExtract copies the options' flag only at opening time.
    if (copiaAutoExtract)
        dialogo->AutoExtract->setChecked(autoExtractOpzioni());
    dialogo->show();
    // Registered after show; the destructor removes the entry again.
    FinestreAggiungi().append(dialogo);
    return dialogo;
}

} // namespace tarvolin::queue
