/*
 * Main window of the program. The constructor builds the controls, timers and tray, wires the
 * service, the link sources and the producer, and connects the buttons to the queue lists. It then
 * runs FormCreate, which opens the queue database in the data folder. Loading happens in two
 * steps. FormCreate only sets caricamentoPronto_, and ImpostaOpzioni, which receives the options
 * window, then starts the single-shot loading timer that runs Caricamento and then CaricaLista.
 * Closing first closes the add-links dialogs, asks for confirmation unless ChiudiSenzaConferma is
 * set, then saves and leaves the event loop; the destructor stops the countdown, the speed and the
 * downloads, and then deletes the remaining dialogs.
 */
#include "form1.h"

#include "app/cartelle.h"
#include "app/formopzioni.h"
#include "app/notifiche.h"
#include "auxiliary/forminfoscreen.h"
#include "auxiliary/formmemo.h"
#include "common/deployment.h"
#include "common/diagnostica.h"
#include "common/formati.h"
#include "common/statoprocesso.h"
#include "common_ui/finestre.h"
#include "common_ui/icone.h"
#include "common_ui/messagebox.h"
#include "engine/altermine.h"
#include "engine/programmacoda.h"
#include "queue/database.h"
#include "queue/schema.h"
#include "queue/ui/formadd.h"
#include "queue/ui/formdettagli.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"
#include "search/gestionericerca.h"
#include "service/sessione.h"
#include "tickets/gestioneticket.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace tarvolin::app {

// creaLayout must run first, because it creates Code and every widget that the later steps and the
// connections below use.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TForm1"));
    resize(1076, 624);
    setWindowIcon(IconaProgramma());
    creaLayout();
    creaTimer();
    creaTray();
    finestreDettagli_ = std::make_unique<queue::EditoriDettagli>(*Code);
    collegaServizio();
    creaFinestreServizio();
    collegaSorgenti();
    collegaProduttore();

    connect(TimerCaricamento, &QTimer::timeout, this, &TForm1::TimerCaricamentoTimer);
    connect(ChiudiTarvolin2, &QAction::triggered, this, &TForm1::ChiudiTarvolin2Click);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick) {
                    setWindowState(windowState() & ~Qt::WindowMinimized);
                    show();
                    raise();
                    activateWindow();
                }
            });
    // Unticking also sets the box to 0, which the bottom bar labels as no limit.
    connect(LimiteCheck, &QCheckBox::toggled, this, [this](bool ticked) {
        SpeedLimit->setEnabled(ticked);
        if (!ticked)
            SpeedLimit->setValue(0);
    });
    // toggled follows every change of state, while clicked fires only on a click, so
    // LimiteCheckClick runs for user action and not for setChecked.
    connect(LimiteCheck, &QCheckBox::clicked, this, &TForm1::LimiteCheckClick);
    connect(BtAdd, &QToolButton::clicked, this, &TForm1::BtAddClick);
    connect(BtElimina, &QToolButton::clicked, Code, &queue::ListeCoda::EliminaSelezionati);
    connect(BtCartellaDownload, &QToolButton::clicked, Code,
            &queue::ListeCoda::ApriCartellaDownload);
    connect(BtCartellaTemp, &QToolButton::clicked, Code, &queue::ListeCoda::ApriCartellaTemp);
    TrayIcon->show();
    // FormCreate runs once every subsystem is wired, and AvviaVelocita runs after it.
    FormCreate();
    AvviaVelocita();
}

TForm1::~TForm1() {
    // First: waiting for the other threads must neither start a countdown nor let one act.
    if (AlTermine != nullptr)
        AlTermine->Ferma();
    FormMemo().SalvaAllUscita();
    FermaVelocita();
    fermaDownload();
    // FormDestroy: the notification icon goes with the window, and so do the add-links
    // dialogs still open, which queue into this window's lists.
    TrayIcon->hide();
    // Each dialog takes itself off the list as it goes, so walk a copy.
    const QList<QPointer<QWidget>> aperte = std::exchange(FinestreAggiungi(), {});
    // A QPointer whose dialog has already been deleted gives null here, and deleting a null
    // pointer does nothing.
    for (const QPointer<QWidget>& dialogo : aperte)
        delete dialogo.data();
}

// Clears the process state and the dialog list. It also records the text already on the clipboard,
// so that only text copied later counts as new.
void TForm1::FormCreate() {
    StatoProcesso& stato = Processo();
    stato.Azzera();
    FinestreAggiungi().clear();
    if (const QClipboard* clipboard = QGuiApplication::clipboard())
        stato.UltimoTestoAppunti = clipboard->text();
    setAcceptDrops(true);

    const QString cartellaEseguibile = cartelle::CartellaEseguibile();
    // Portable mode is decided from the executable's folder and chooses the data folder below.
    ModalitaPortable = cartelle::ModalitaPortable(cartellaEseguibile);
    PortableLabel->setText(ModalitaPortable ? QStringLiteral("Portable Version")
                                            : QStringLiteral("Installed Version"));
    PortableLabel->setVisible(true);
    ImpostaFormatiProcesso();

    QCoreApplication::setApplicationName(QStringLiteral("Tarvolin"));
    setWindowTitle(QStringLiteral("Tarvolin - Download manager per easybytez - Ver.") +
                   QString::fromLatin1(kVersione));

    cartelle::PreparaCartelle(ModalitaPortable, cartellaEseguibile);
    CartellaDati = cartelle::CartellaDati(ModalitaPortable, cartellaEseguibile);
    // value(0) gives an empty string when no host sites are listed.
    SitoBase = deployment().hostSites.value(0);

    // Without its database the program still shows its window, but loads nothing.
    try {
        // The file name is appended with no separator, so CartellaDati must already end in one.
        database_ = std::make_unique<tarvolin::queue::Database>(CartellaDati +
                                                                QStringLiteral("database.opt"));
        queue::CreaTabelle(*database_);
    } catch (const queue::DatabaseError& e) {
        qCDebug(lcApp) << "the queue database could not be opened:" << e.what();
        database_.reset();
        // Returning here leaves caricamentoPronto_ false, so ImpostaOpzioni never starts the
        // loading timer.
        return;
    }
    Code->ImpostaDatabase(database_.get());
    finestreDettagli_->ImpostaDatabase(database_.get());
    // Set only after both Code and the detail editors have the database.
    caricamentoPronto_ = true;
}

// Connects the options window to this one on every call, so calling it twice would duplicate each
// connection. creaMotore runs at the end, once the options are in place.
void TForm1::ImpostaOpzioni(TForm_Opzioni* opzioni) {
    opzioni_ = opzioni;
    // Showing the splash runs the event loop, so the loading timer waits for every window.
    if (caricamentoPronto_)
        TimerCaricamento->start();
    // The lambda uses the opzioni pointer directly, and the context object opzioni_ drops the
    // connection if the options window is destroyed.
    connect(BtOpzioni, &QToolButton::clicked, opzioni_, [opzioni] {
        opzioni->show();
        opzioni->raise();
        opzioni->activateWindow();
    });
    connect(opzioni_, &TForm_Opzioni::SalvaRichiesto, this, [this] {
        Salvataggio();
        opzioni_->ColoreNormaleEmail();
        CaricaPersonalEasybytez();
        opzioni_->hide();
    });
    opzioni_->ServizioConnesso = [this] { return Servizio->Connesso(); };
    opzioni_->InviaServizio = [this](const QString& code, const QString& payload) {
        Servizio->senddata(code, payload);
    };
    // Code reads the folders through these lambdas each time it needs them, so later edits in the
    // options window take effect without calling this again.
    Code->ImpostaOpzioni({[opzioni] { return opzioni->CompleteDir->text(); },
                          [opzioni] { return opzioni->TempDir->text(); },
                          [opzioni] { return opzioni->AlwaysFolder->isChecked(); }});
    connect(opzioni_, &TForm_Opzioni::ResetCartelleRichiesto, this, &TForm1::BtResetFolderClick);
    connect(opzioni_, &TForm_Opzioni::PortableCliccato, this, &TForm1::PortableClick);
    connect(opzioni_, &TForm_Opzioni::IntercettaCliccato, this, [this](bool ticked) {
        if (ticked)
            TimerCatchLink->start();
        else
            TimerCatchLink->stop();
    });
    creaMotore();
}

// Caricamento must run before CaricaLista fills the three views.
void TForm1::TimerCaricamentoTimer() {
    TimerCaricamento->stop();
    Caricamento();
    CaricaLista();
}

void TForm1::CaricaLista() {
    Code->CaricaLista();
}

// The first show triggers the centring in showEvent and emits MainWindowShown.
void TForm1::FineSplash() {
    show();
    TimerAutoConnect->start();
    infoscreen_->LoadInfoScreen(deployment().makerSite);
}

void TForm1::MessaggioIstanza(const QString& testo) {
    Q_UNUSED(testo); // the text carries no meaning: any message brings the window forward
    // Out of the minimised state only: a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

// Refuses only when the row count is strictly over kMassimoInCoda, so a queue at exactly the limit
// still opens the dialog. The clipboard text is prefilled only when DaIncollare accepts it, and
// AutoExtract is read when needed, counting as false while no options window is set.
void TForm1::BtAddClick() {
    if (Lista->NumeroRighe() > queue::TForm_Add::kMassimoInCoda) {
        MostraMessaggio(this, queue::MessaggioCodaPiena(), QStringLiteral("Errore di protezione"));
        return;
    }
    const QString appunti = QGuiApplication::clipboard()->text();
    queue::ApriAggiungi(
        *Code, [this] { return opzioni_ != nullptr && opzioni_->AutoExtract->isChecked(); }, false,
        true, queue::DaIncollare(appunti) ? appunti : QString());
}

// Setting ChiudiSenzaConferma makes closeEvent skip the confirmation question.
void TForm1::ChiudiTarvolin2Click() {
    Processo().ChiudiSenzaConferma = true;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: add-links dialogs first, last opened first.
    StatoProcesso& stato = Processo();
    // The loop walks backwards, and uses value(i) rather than an index lookup. A dialog that
    // closes can remove itself from the list, and value returns null for an index that is now out
    // of range or for a dialog that is already gone.
    for (qsizetype i = FinestreAggiungi().size() - 1; i >= 0; --i) {
        if (QWidget* dialog = FinestreAggiungi().value(i))
            dialog->close();
    }
    // Any answer other than Si keeps the window open, and nothing is saved.
    if (!stato.ChiudiSenzaConferma &&
        MostraMessaggio(this, QStringLiteral("Sicuro di voler chiudere Tarvolin?"),
                        QStringLiteral("Conferma"), Icona::Domanda,
                        Pulsanti::SiNo) != Risposta::Si) {
        event->ignore();
        return;
    }
    // FormClose
    Salvataggio();
    event->accept();
    // Accepting the event alone hides the window, so exit(0) is called to end the event loop
    // explicitly.
    QCoreApplication::exit(0);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs only on the first show, and a maximised window is left where it is. For an available
    // area of 1920x1040 at the origin, the centre is (959, 519); the window's 1076x624 rect has
    // centre (537, 311), so it moves to (422, 208).
    if (primoShow_) {
        primoShow_ = false;
        if (!isMaximized()) {
            if (const QScreen* screen = this->screen())
                move(screen->availableGeometry().center() - rect().center());
        }
        // Emitted once, after centring; bench_programma queues and starts its links from this
        // signal.
        emit MainWindowShown();
    }
}

} // namespace tarvolin::app
