// Queue commands on real database files, each beside the bare SQLite statements it runs.
#include "common_ui/messagebox.h"
#include "queue/database.h"
#include "queue/schema.h"
#include "queue/ui/formadd.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace tarvolin;

namespace {

// Builds n newline-terminated URLs. The path number is offset + i, so different offsets give
// distinct links, while the part number is always i. For example, links(2, 10) gives
// abc10/Film.part0 and abc11/Film.part1.
QString links(int n, int offset = 0) {
    QString text;
    for (int i = 0; i < n; ++i)
        text +=
            QString("http://www.easybytez.com/abc%1/Film.part%2.rar.html\n").arg(offset + i).arg(i);
    return text;
}

// A database file with a table of `rows` rows, of which 500 pending, 500 completed and
// 500 failed lie at the end, the rest completed.
struct Archivio {
    // Declared before path because members are initialised in declaration order, and path is taken
    // from dir.filePath, which needs the directory to exist already.
    QTemporaryDir dir;
    QString path = dir.filePath("database.opt");

    explicit Archivio(int rows) {
        queue::Database db(path);
        queue::CreaTabelle(db);
        // Every insert runs inside t, which is committed once after the loop, so the 100 000 rows
        // are written together rather than one by one.
        queue::Transazione t(db);
        for (int i = 0; i < rows; ++i) {
            // Traced for rows = 100000: i below 98500 gets "1", 98500 to 98999 gets "0", 99000 to
            // 99499 gets "1" and 99500 to 99999 gets "2". These are the three values the SoloSQL
            // loading benchmark filters on.
            const char* stato = i < rows - 1500   ? "1"
                                : i < rows - 1000 ? "0"
                                : i < rows - 500  ? "1"
                                                  : "2";
            // The first column gets NULL. The two bound parameters are the second column (a
            // distinct URL per row) and the last column (the state chosen above); every other
            // column is fixed.
            db.Execute(
                "INSERT INTO table_download VALUES (NULL,?,'','','0','','file.rar','1048576',?)",
                {QString("http://h/%1").arg(i), stato});
        }
        t.Commit();
    }
};

// A tab widget holding the three queue views, built the way the main window's creaListe builds
// them, so the queue commands can be run without the main window.
struct Liste {
    QTabWidget schede;
    // Declared after schede, so the tab widget already exists when its address is passed in.
    queue::ListeCoda code{new queue::VistaCoda(queue::TipoLista::Coda),
                          new queue::VistaCoda(queue::TipoLista::NonCompletati),
                          new queue::VistaCoda(queue::TipoLista::Completati), &schede};
    // The three views become tabs here; addTab reparents them to schede, which deletes them when
    // it goes.
    Liste() {
        schede.addTab(code.Lista(), "");
        schede.addTab(code.NonCompletati(), "");
        schede.addTab(code.Completati(), "");
    }
};

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

// Opens the file read-write without SQLITE_OPEN_CREATE, so the file must already exist; each
// caller first creates it through queue::Database. The handle is closed with sqlite3_close_v2 when
// the Handle goes out of scope.
Handle apri(const QString& path) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    return Handle(raw, &sqlite3_close_v2);
}

// Prepares sql, binds up to two text parameters, steps through every row, then finalizes. A null
// QByteArray (the default {}) leaves its parameter unbound, while an empty but non-null one binds
// an empty string. SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
void esegui(sqlite3* db, const char* sql, const QByteArray& a = {}, const QByteArray& b = {}) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (!a.isNull())
        sqlite3_bind_text(stmt, 1, a.constData(), -1, SQLITE_TRANSIENT);
    if (!b.isNull())
        sqlite3_bind_text(stmt, 2, b.constData(), -1, SQLITE_TRANSIENT);
    // Every column of every row is fetched as text and passed to DoNotOptimize, so the cost of
    // producing the row data is counted, as it would be when the queue reads it.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
    }
    sqlite3_finalize(stmt);
}

// Times adding 500 links through ListeCoda. The directory, database and lists are rebuilt untimed
// on each iteration, so every add starts from an empty table and earlier iterations never turn
// these links into duplicates.
void BM_AggiungiListaLink500(benchmark::State& state) {
    const QString testo = links(500);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        queue::Database db(dir.filePath("database.opt"));
        queue::CreaTabelle(db);
        Liste liste;
        liste.code.ImpostaDatabase(&db);
        state.ResumeTiming();
        // The SoloSQL twin below inserts the same 'pw' and 'gruppo' values for each link.
        liste.code.AggiungiListaLink(testo, "pw", "", "gruppo", true);
        benchmark::DoNotOptimize(liste.code.Lista()->NumeroRighe());
    }
}

// The same add as bare statements: for each link, one SELECT for the same link still in state '0',
// then one INSERT, all in one transaction. SkipEmptyParts drops the empty piece after the final
// newline, so stored holds exactly 500 links.
void BM_AggiungiListaLink500_SoloSQL(benchmark::State& state) {
    QList<QByteArray> stored;
    for (const QString& l : links(500).split('\n', Qt::SkipEmptyParts))
        stored << l.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            queue::Database db(dir.filePath("database.opt"));
            queue::CreaTabelle(db);
        }
        Handle db = apri(dir.filePath("database.opt"));
        state.ResumeTiming();
        esegui(db.get(), "BEGIN TRANSACTION");
        for (const QByteArray& l : stored) {
            esegui(db.get(), "SELECT link FROM table_download WHERE link = ? and completato = '0'",
                   l);
            esegui(db.get(),
                   "INSERT INTO table_download VALUES (NULL,?,'pw','','-1','gruppo','','','0')", l);
        }
        esegui(db.get(), "COMMIT");
    }
}

// The 100 000-row file is a function-local static, so it is built on the first run only and reused
// by later runs. Only CaricaLista is timed; the lists are built before it and destroyed after it,
// both with the timer paused.
void BM_CaricaLista(benchmark::State& state) {
    static Archivio archivio(100000);
    queue::Database db(archivio.path);
    for (auto _ : state) {
        state.PauseTiming();
        auto liste = std::make_unique<Liste>();
        liste->code.ImpostaDatabase(&db);
        state.ResumeTiming();
        liste->code.CaricaLista();
        benchmark::DoNotOptimize(liste->code.Completati()->NumeroRighe());
        // Tearing down the filled views is kept out of the measurement.
        state.PauseTiming();
        liste.reset();
        state.ResumeTiming();
    }
}

// On its own 100 000-row file (a separate static from BM_CaricaLista's), it reads all 500 rows in
// state '0', the first 500 of the 99 000 rows in state '1' and all 500 rows in state '2'.
void BM_CaricaLista_SoloSQL(benchmark::State& state) {
    static Archivio archivio(100000);
    Handle db = apri(archivio.path);
    for (auto _ : state) {
        esegui(db.get(), "SELECT * FROM table_download WHERE completato = '0'");
        esegui(db.get(), "SELECT * FROM table_download WHERE completato = '1' LIMIT 500");
        esegui(db.get(), "SELECT * FROM table_download WHERE completato = '2' LIMIT 500");
    }
}

// Each iteration fills a fresh queue with 500 links and ticks them all, untimed; only
// EliminaSelezionati is timed. The message-box answerer is created before timing resumes and lasts
// until the iteration ends.
void BM_Elimina500Spuntati(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        queue::Database db(dir.filePath("database.opt"));
        queue::CreaTabelle(db);
        Liste liste;
        liste.code.ImpostaDatabase(&db);
        liste.code.AggiungiListaLink(links(500), {}, {}, {}, false);
        queue::ListeCoda::SpuntaTutti(liste.code.Lista(), true);
        ScopedMessageBoxAnswerer si; // "Eliminare i link selezionati nella lista?" -> Yes
        state.ResumeTiming();
        liste.code.EliminaSelezionati();
        benchmark::DoNotOptimize(liste.code.Lista()->NumeroRighe());
    }
}

// The baseline is 500 single-row DELETE statements by id, from 500 down to 1, in one transaction.
// The rows are added through ListeCoda inside the block, so the database and the lists are gone
// before the raw handle opens the file.
void BM_Elimina500Spuntati_SoloSQL(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            queue::Database db(dir.filePath("database.opt"));
            queue::CreaTabelle(db);
            Liste liste;
            liste.code.ImpostaDatabase(&db);
            liste.code.AggiungiListaLink(links(500), {}, {}, {}, false);
        }
        Handle db = apri(dir.filePath("database.opt"));
        state.ResumeTiming();
        esegui(db.get(), "BEGIN TRANSACTION");
        for (int id = 500; id >= 1; --id)
            esegui(db.get(), "DELETE FROM table_download WHERE id = ?", QByteArray::number(id));
        esegui(db.get(), "COMMIT");
    }
}

// How long the add-links dialog holds the window for a pasted text of 100 000 lines
// (about 4 MB), refused because it is over the queue limit.
void BM_DialogoTestoEnorme(benchmark::State& state) {
    QString testo;
    for (int i = 0; i < 100000; ++i)
        testo += QString("http://www.easybytez.com/abcdefgh%1/Film.part%1.rar.html\n").arg(i);
    // Stays in place for the whole loop, so every message box the dialog raises, the refusal
    // included, gets answered.
    ScopedMessageBoxAnswerer ok;
    QTemporaryDir dir;
    queue::Database db(dir.filePath("database.opt"));
    queue::CreaTabelle(db);
    Liste liste;
    liste.code.ImpostaDatabase(&db);
    for (auto _ : state) {
        // A new dialog is created on each iteration and destroyed at its end, so the measured time
        // covers construction, pasting the text and the click.
        queue::TForm_Add dialogo(
            liste.code, [] { return false; }, false);
        dialogo.ListaLink->setPlainText(testo);
        dialogo.AggiungiBtClick();
        benchmark::DoNotOptimize(liste.code.Lista()->NumeroRighe());
    }
}

} // namespace

// Google Benchmark runs registered benchmarks in registration order, so the dialog benchmark runs
// first.
BENCHMARK(BM_DialogoTestoEnorme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AggiungiListaLink500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AggiungiListaLink500_SoloSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaricaLista)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaricaLista_SoloSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Elimina500Spuntati)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Elimina500Spuntati_SoloSQL)->Unit(benchmark::kMillisecond);
