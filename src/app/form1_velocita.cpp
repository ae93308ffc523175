// The main window's side of the bandwidth cap and the speed display: the cap controls, the
// once-a-second refresh, the progress bars of the queue list and the floating speed widget.
#include "app/form1.h"
#include "app/formopzioni.h"
#include "common/synccall.h"
#include "engine/ui/formspeed.h"
#include "engine/ui/progresso.h"
#include "engine/velocita.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace tarvolin::app {

// Holds the floating speed window and the sampling thread that drives each refresh.
struct TForm1::Velocimetro {
    std::unique_ptr<engine::TForm_Speed> Form_Speed;
    std::unique_ptr<engine::TItemSpeed> ItemSpeed;
};

namespace {

// The refresh writes into the queue's rows, found by their id.
class CelleLista : public engine::CelleVelocita {
public:
    explicit CelleLista(queue::ModelloCoda& modello) : modello_(modello) {}
    // A row that has already left the queue, where Posizione gives a negative value, is skipped.
    void ImpostaCella(const QString& idRiga, int cella, const QString& testo) override {
        if (const int p = modello_.Posizione(queue::TipoLista::Coda, idRiga); p >= 0)
            modello_.ImpostaCella(queue::TipoLista::Coda, p, cella, testo);
    }

private:
    queue::ModelloCoda& modello_;
};

} // namespace

// The speed window is created here but stays hidden until MainWindowShown. View columns sit one
// past their model cells, which is why the progress column and the id column are both offset by
// one.
void TForm1::AvviaVelocita() {
    Velocita = std::make_shared<Velocimetro>();
    Velocita->Form_Speed = std::make_unique<engine::TForm_Speed>();
    connect(SpeedLimit, &QSpinBox::valueChanged, this, &TForm1::SpeedLimitChange);
    connect(Code, &queue::ListeCoda::InCodaCambiato, Velocita->Form_Speed.get(),
            &engine::TForm_Speed::ImpostaInCoda);
    connect(this, &TForm1::MainWindowShown, this, &TForm1::MostraSpeedDopoSplash);

    const int colonnaProgresso = queue::cella::Progresso + 1;
    Lista->setItemDelegateForColumn(
        colonnaProgresso,
        new engine::DelegatoProgresso(
            colonnaProgresso,
            [this](const QModelIndex& i) {
                const QString id =
                    i.siblingAtColumn(Lista->CellaId() + 1).data(Qt::DisplayRole).toString();
                // A row that is not downloading gives no fraction, and the delegate then paints
                // the cell normally.
                return engine::FrazioneRiga(DownloadAttivi, id);
            },
            Lista));

    // The sampler starts last, once the delegate and labels it refreshes are in place.
    Velocita->ItemSpeed =
        std::make_unique<engine::TItemSpeed>(DownloadAttivi, [this] { AggiornaVelocita(); });
    Velocita->ItemSpeed->start();
}

// This does nothing if the sampler was never started.
void TForm1::FermaVelocita() {
    if (!Velocita || !Velocita->ItemSpeed)
        return;
    Velocita->ItemSpeed->requestInterruption();
    AttendiThread(*Velocita->ItemSpeed);
}

QWidget* TForm1::FormSpeed() const {
    return Velocita ? Velocita->Form_Speed.get() : nullptr;
}

// The options decide whether and how the widget shows; it first appears after the splash.
void TForm1::MostraSpeedDopoSplash() {
    if (opzioni_ == nullptr || !Velocita)
        return;
    engine::TForm_Speed* speed = Velocita->Form_Speed.get();
    speed->ImpostaTrasparenza(opzioni_->Trasparenza->value());
    speed->setVisible(opzioni_->PlugIn->isChecked());
    connect(opzioni_, &TForm_Opzioni::PlugInCliccato, speed, &QWidget::setVisible);
    connect(opzioni_, &TForm_Opzioni::TrasparenzaCambiata, speed,
            &engine::TForm_Speed::ImpostaTrasparenza);
}

void TForm1::SettaLimitiDiBanda() {
    // The returned pause is stored for the scheduler, which reads it through PausaCorrente.
    PausaCorrente =
        engine::SettaLimitiDiBanda(DownloadAttivi, SpeedLimit->value(), LimiteCheck->isChecked());
}

// A negative value is clamped to zero. The nested call caused by setValue then applies the limits,
// so they are applied exactly once either way.
void TForm1::SpeedLimitChange() {
    if (SpeedLimit->value() < 0)
        SpeedLimit->setValue(0); // runs this handler again
    else
        SettaLimitiDiBanda();
}

// Each tick writes the per-row cells, the total in both labels and the running count. It then
// repaints the list so the progress bars pick up the new fractions.
void TForm1::AggiornaVelocita() {
    CelleLista celle(Code->Modello());
    const engine::Velocita v = engine::AggiornaVelocita(DownloadAttivi, celle);
    const QString testo = engine::TestoVelocitaTotale(v.Totale);
    LabelSpeed->setText(testo);
    if (Velocita) {
        Velocita->Form_Speed->LabelSpeed->setText(testo);
        Velocita->Form_Speed->ImpostaInDownload(v.InDownload);
    }
    VelocitaTotale = v.Totale;
    Lista->viewport()->update();
}

} // namespace tarvolin::app
