// Filling the service windows: a search list and a ticket conversation, shown and painted.
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"
#include "search/formricerca.h"
#include "service/sessione.h"
#include "tickets/formticket.h"

#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace tarvolin;

namespace {

// The three timers are declared before sessione, so they exist when their addresses are handed
// over. Members are destroyed in reverse order, so the timers outlive the session.
struct Servizio {
    QTimer a, b, c;
    service::Sessione sessione{&a, &b, &c};
};

// Builds n records ending in "(|!|)", each with six fields separated by "|||". The size field is
// 1048576 * (i + 1), so record 0 says 1 MiB and record 9 says 10 MiB. The arithmetic is done in
// qint64 because at 100 000 records the value exceeds the int range.
QString risultati(qint64 n) {
    QString testo;
    for (qint64 i = 0; i < n; ++i)
        testo += QStringLiteral("Film %1.part01.rar|||https://www.easybytez.com/abc%1|||pw|||"
                                "archivio|||%2|||2024-05-01 10:00:00(|!|)")
                     .arg(i)
                     .arg(1048576 * (i + 1));
    return testo;
}

// The sender alternates: an even i gives "ADMIN" and an odd i gives "utente". The minute is i %
// 60, zero-padded to two digits, so i = 65 gives 10:05:00.
QString conversazione(qint64 n) {
    QString testo;
    for (qint64 i = 0; i < n; ++i)
        testo += QStringLiteral("%1|||Messaggio numero %2 della conversazione con un po' di testo"
                                "|||2024-05-01 10:%3:00|||{|end|}")
                     .arg(i % 2 ? "utente" : "ADMIN")
                     .arg(i)
                     .arg(i % 60, 2, 10, QChar('0'));
    return testo;
}

void BM_RiempiRicerca(benchmark::State& state) {
    Servizio servizio;
    QTabWidget schede;
    queue::ListeCoda code(new queue::VistaCoda(queue::TipoLista::Coda),
                          new queue::VistaCoda(queue::TipoLista::NonCompletati),
                          new queue::VistaCoda(queue::TipoLista::Completati), &schede);
    search::TForm_Ricerca finestra(1, servizio.sessione, {code, [] { return false; }});
    // The window is shown before the loop so that repaint actually paints; each iteration refills
    // it with the same records.
    finestra.show();
    const QString records = risultati(state.range(0));
    for (auto _ : state) {
        finestra.SviluppaRisultati(records);
        finestra.repaint();
    }
    // Items count records, so the reported rate is records per second across all iterations.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RiempiConversazione(benchmark::State& state) {
    Servizio servizio;
    tickets::TForm_Ticket finestra(servizio.sessione, QStringLiteral("T1"));
    finestra.show();
    const QString records = conversazione(state.range(0));
    for (auto _ : state) {
        finestra.CaricaTicket(records);
        finestra.repaint();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Each benchmark runs twice, with 10 000 and with 100 000 records.
BENCHMARK(BM_RiempiRicerca)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RiempiConversazione)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
