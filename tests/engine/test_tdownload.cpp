// One download from start to end against a file server that misbehaves on purpose, with real
// files and a real database; the rows live in a small table of the test.
#include "common/clock.h"
#include "common/synccall.h"
#include "engine/programma.h"
#include "engine/tdownload.h"
#include "net/cookie.h"
#include "queue/database.h"
#include "queue/intake.h"
#include "queue/schema.h"
#include "queue/ui/vistacoda.h"
#include "support/fake_file_server.h"
#include "support/fake_host_site.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <sys/resource.h>

#include "support/qt_print.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tarvolin;
using namespace tarvolin::engine;
using tarvolin::test::FakeFileServer;
using tarvolin::test::Guasti;

namespace {

// The test's record of one queue row: caption, cells, icon, and whether it was moved to the
// completed list.
struct Riga {
    QString didascalia;
    // Six empty cells, so assigning by column index in ImpostaCella stays inside the list for
    // columns 0 to 5.
    QStringList celle = QStringList(6);
    int icona = queue::IconaInCorso;
    bool completati = false;
};

class ProgrammaProva : public ProgrammaMotore {
public:
    explicit ProgrammaProva(queue::Database& db) : db_(db) {}
    // at() throws for a row the test never created, so an unexpected id fails loudly instead of
    // reading an empty cell.
    QString Cella(const QString& id, int c) const override { return righe.at(id).celle.value(c); }
    // Only rows the test created, and not yet moved, take cell text. count() avoids creating a row
    // through operator[].
    void ImpostaCella(const QString& id, int c, const QString& t) override {
        if (righe.count(id) && !righe[id].completati)
            righe[id].celle[c] = t;
    }
    QString Didascalia(const QString& id) const override { return righe.at(id).didascalia; }
    void ImpostaDidascalia(const QString& id, const QString& t) override {
        righe[id].didascalia = t;
    }
    void ImpostaIcona(const QString& id, int icona) override { righe[id].icona = icona; }
    // After this, ImpostaCella ignores the row, so its cells keep what they showed when it was
    // moved.
    void SpostaInCompletati(const QString& id) override { righe[id].completati = true; }
    queue::Database* Db() override { return &db_; }
    // Set once, and checked in the free-space test.
    void DisattivaDownloadAutomatico() override { automaticoSpento = true; }
    void RimuoviDaAttivi(StatoDownload& d) override { rimossi << d.IdRiga; }
    void FineDownload() override { ++fini; }
    // Recorded as the id followed by " sì" or " no", for example "5 no" for a failed row 5.
    void DownloadConcluso(const QString& id, bool riuscito) override {
        conclusi << id + (riuscito ? " sì" : " no");
    }

    std::map<QString, Riga> righe;
    QStringList conclusi;
    QStringList rimossi;
    int fini = 0;
    bool automaticoSpento = false;

private:
    queue::Database& db_;
};

class Motore : public ::testing::Test {
protected:
    Motore() {
        queue::CreaTabelle(db_);
        QDir().mkpath(temp_);
        QDir().mkpath(completati_);
        ambiente_.programma = &programma_;
        ambiente_.attivi = &attivi_;
        ambiente_.file = &registro_;
        // Records each message as code followed by payload. Workers call it from their own
        // threads, hence the mutex.
        ambiente_.accesso.senddata = [this](const QString& c, const QString& p) {
            std::lock_guard lock(bloccoInviati_);
            inviati_ << c + p;
        };
        // hostConosciuto answers false unless a test replaces it, so links are downloaded directly
        // by default.
        ambiente_.dominiHost = {"easybytez.localhost"};
        ambiente_.hostConosciuto = [](const QString&) { return false; };
    }

    // Inserts a row and seeds its caption with the URL. Tests read the caption afterwards to see
    // which file name the worker chose.
    ParametriDownload parametri(const QString& url) {
        const QString id = QString::number(queue::InserisciLink(db_, url, {}, {}, false, {}));
        programma_.righe[id].didascalia = url;
        ParametriDownload p;
        p.IdRiga = id;
        p.Link = url;
        p.CartellaTemp = temp_;
        p.CartellaCompletati = completati_;
        return p;
    }
    // Queues `url` and runs one worker on it to its end.
    QString scarica(const QString& url,
                    const std::function<void(ParametriDownload&)>& cambia = {}) {
        // The parameters are built and then handed to `cambia`, so a case can change folders,
        // passwords or flags before the worker takes them.
        ParametriDownload p = parametri(url);
        const QString id = p.IdRiga;
        if (cambia)
            cambia(p);
        TDownload worker(p, ambiente_);
        // Listed among the active downloads while it runs, so InstradaLinkServizio can reach it.
        // It is removed before the local worker is destroyed.
        attivi_.Lista << &worker;
        worker.start();
        EXPECT_TRUE(AttendiThread(worker, 60000));
        attivi_.Lista.removeAll(&worker);
        return id;
    }
    // In these tests "1" goes with a finished file, "2" with a failed row and "0" with a row that
    // was stopped.
    QString completato(const QString& id) {
        return db_.Query("SELECT completato FROM table_download WHERE id = ?", {id})
            .Value(0, "completato");
    }
    // Whole files compared without printing megabytes on a failure.
    static ::testing::AssertionResult stessi(const QByteArray& a, const QByteArray& b) {
        // On a mismatch it reports both sizes and the first differing index: for "abcd" against
        // "abXd" that index is 2.
        if (a == b)
            return ::testing::AssertionSuccess();
        qsizetype i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        return ::testing::AssertionFailure()
               << a.size() << " bytes against " << b.size() << ", first difference at " << i;
    }
    static QByteArray leggi(const QString& path) {
        QFile f(path);
        // A missing file reads as "<missing>", so it never equals expected contents, not even an
        // empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void scrivi(const QString& path, const QByteArray& dati) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dati);
    }
    // The Range headers of every request for `path`, in arrival order. For a resume this is the
    // probe "bytes=0-" followed by the transfer's range.
    QByteArrayList range(const QByteArray& path) {
        QByteArrayList out;
        for (const auto& r : server_.richieste())
            if (r.path == path)
                out << r.range;
        return out;
    }

    // The first member, so it is constructed before every other member of the fixture and
    // destroyed after them.
    clock::ScopedSpeedUp veloce_{1000};
    QTemporaryDir dir_;
    QString temp_ = dir_.path() + "/temp/";
    QString completati_ = dir_.path() + "/done/";
    // Built from dir_'s path, so it must stay declared after dir_. programma_ below keeps a
    // reference to it.
    queue::Database db_{dir_.path() + "/database.opt"};
    ProgrammaProva programma_{db_};
    DownloadAttivi attivi_;
    RegistroFile registro_;
    AmbienteMotore ambiente_;
    FakeFileServer server_;
    // Guards inviati_, which worker threads append to through senddata.
    std::mutex bloccoInviati_;
    QStringList inviati_;
    // Returns a copy taken under the lock, so a test can search it while workers are still
    // sending.
    QStringList inviati() {
        std::lock_guard lock(bloccoInviati_);
        return inviati_;
    }
};

TEST_F(Motore, HostKeywordsEndAtOnceAndServiceLinksWaitForTheirOwnAnswer) {
    test::FakeHostSite sito;
    net::ArchivioCookie cookie;
    ambiente_.accesso.sitoBase = sito.radice();
    ambiente_.accesso.cookie = &cookie;
    // With account credentials a missing host file ends the row at once, as "File mancante!" and
    // failed.
    const QString mancante = scarica(sito.link("nothere"), [](ParametriDownload& p) {
        p.AccountEmail = test::FakeHostSite::kEmail;
        p.AccountPassword = test::FakeHostSite::kPassword;
    });
    EXPECT_EQ(programma_.righe[mancante].celle[queue::cella::Stato], "File mancante!");
    EXPECT_EQ(programma_.righe[mancante].celle[queue::cella::Progresso], "Errore download");
    EXPECT_EQ(completato(mancante), "2");
    EXPECT_EQ(sito.loginAttempts().size(), 1); // one pass only

    // A host file that arrives: its size and name announced, then the bytes the account used.
    sito.addFile(test::FileOspitato::generated("abc123", "Parte 1.rar", 70000));
    // No account password is given here, only the email and the link and archive passwords. The
    // row still finishes.
    const QString trovato = scarica(sito.link("abc123"), [](ParametriDownload& p) {
        p.AccountEmail = test::FakeHostSite::kEmail;
        p.PasswordLink = "pl";
        p.PasswordArchivio = "pa";
    });
    EXPECT_EQ(completato(trovato), "1");
    const QString link = sito.link("abc123");
    // The fields are joined with "|||": the link, the link password "pl", the archive password
    // "pa", the size 70000 and the name. The leading code is matched exactly as written.
    EXPECT_TRUE(inviati().contains("#0600" + link + "|||pl|||pa|||70000|||Parte 1.rar"));
    EXPECT_TRUE(inviati().contains(QString("#0335") + test::FakeHostSite::kEmail + "|||70000"));

    // A link of another listed host: only the answer for this row id is taken.
    clock::ScopedSpeedUp attesaPiuLunga(10);
    // Every link now counts as a listed host, so the worker asks for a service link instead of
    // downloading.
    ambiente_.hostConosciuto = [](const QString&) { return true; };
    server_.aggiungi("/diretto.bin", "diretto");
    // The row is made by hand so its id is known before the worker sends its request.
    const QString id =
        QString::number(queue::InserisciLink(db_, "http://altro/x", {}, {}, false, {}));
    ParametriDownload p;
    p.IdRiga = id;
    p.Link = "http://altro/x";
    p.CartellaTemp = temp_;
    p.CartellaCompletati = completati_;
    TDownload worker(p, ambiente_);
    attivi_.Lista << &worker;
    worker.start();
    // Polls for up to 10 s, waiting 10 ms on the worker each time, until the request carrying this
    // row's id and link has been sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            AttendiThread(worker, 10);
            return inviati().contains("#0333" + id + "!http://altro/x");
        },
        10000));
    // An answer for id 999 matches no active row. 300 ms later the worker must still be waiting.
    InstradaLinkServizio(attivi_, "999|" + server_.url("/altro.bin"));
    AttendiThread(worker, 300);
    EXPECT_TRUE(worker.isRunning());
    // The text before "|" selects the row by id, and the rest is the link the worker downloads.
    InstradaLinkServizio(attivi_, id + "|" + server_.url("/diretto.bin"));
    EXPECT_TRUE(AttendiThread(worker, 20000));
    attivi_.Lista.removeAll(&worker);
    // The file is saved under the last segment of the served path.
    EXPECT_EQ(leggi(completati_ + "diretto.bin"), "diretto");
}

TEST_F(Motore, ResumesFromThePartialFileRefetchingItsLastBytes) {
    const QByteArray dati = FakeFileServer::bytesGenerati(7, 0, 300000);
    server_.aggiungi("/a.bin", dati);
    const struct {
        qint64 suDisco;
        QByteArray rangeAtteso;
    } casi[] = {{0, "bytes=0-300000"},
                {8192, "bytes=0-300000"},
                {8193, "bytes=1-300000"},
                {250000, "bytes=241808-300000"}};
    // A resume refetches the last 8192 bytes already on disk. With 8193 bytes it asks from byte 1,
    // with 250000 from 250000 − 8192 = 241808, and with 8192 or fewer it starts from 0. Each run
    // begins with a "bytes=0-" probe.
    for (const auto& c : casi) {
        // The request log and the previous case's finished file are cleared, so each case starts
        // from its partial file alone.
        server_.azzera();
        QFile::remove(completati_ + "a.bin");
        if (c.suDisco > 0)
            scrivi(temp_ + "a.bin.trvltmp", dati.left(c.suDisco));
        const QString id = scarica(server_.url("/a.bin"));
        EXPECT_TRUE(stessi(leggi(completati_ + "a.bin"), dati)) << c.suDisco;
        EXPECT_EQ(range("/a.bin"), QByteArrayList({"bytes=0-", c.rangeAtteso})) << c.suDisco;
        EXPECT_EQ(completato(id), "1");
        EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Completato");
        // 300000 bytes is 0.286 MiB, shown rounded to 0.29 for both the received and the total
        // size.
        EXPECT_EQ(programma_.righe[id].celle[queue::cella::Size], "0.29/0.29 MB");
        // The caption changes from the URL that parametri seeded to the file's name.
        EXPECT_EQ(programma_.righe[id].didascalia, "a.bin");
        EXPECT_EQ(programma_.righe[id].icona, queue::IconaCompletato);
        // Once the file is finished no partial file is left.
        EXPECT_FALSE(QFile::exists(temp_ + "a.bin.trvltmp"));
    }
}

TEST_F(Motore, AFileThatChangedOrShrankIsNeverFinishedWithStaleBytes) {
    const QByteArray vecchi = FakeFileServer::bytesGenerati(1, 0, 200000);
    const QByteArray nuovi = FakeFileServer::bytesGenerati(2, 0, 150000);
    // Changed under a partial file: the re-fetched tail differs, so it starts again.
    server_.aggiungi("/c.bin", nuovi);
    // 100000 bytes of the old content sit under a partial file, while the server now holds 150000
    // different bytes. The expectation is the new content in full.
    scrivi(temp_ + "c.bin.trvltmp", vecchi.left(100000));
    scarica(server_.url("/c.bin"));
    EXPECT_TRUE(stessi(leggi(completati_ + "c.bin"), nuovi));
    // A server that ignores ranges, over an older and longer partial file.
    Guasti senzaRange;
    senzaRange.ignoraRange = true;
    server_.aggiungi("/r.bin", nuovi);
    server_.imposta("/r.bin", senzaRange);
    // The partial file, 200000 bytes, is longer than the 150000 the server now holds, and the
    // server answers ranges with the whole body.
    scrivi(temp_ + "r.bin.trvltmp", vecchi);
    scarica(server_.url("/r.bin"));
    EXPECT_TRUE(stessi(leggi(completati_ + "r.bin"), nuovi));
}

TEST_F(Motore, DropsAreNotCountedAndOnesThatBringNothingWaitLongerEachTime) {
    clock::ScopedSpeedUp misurabile(20); // a first pause of 50 ms
    // One connection drops after 60000 bytes, the other before any byte.
    const struct {
        const char* caso;
        qint64 dopo;
    } casi[] = {{"after some bytes", 60000}, {"before a byte", 0}};
    int n = 0;
    for (const auto& c : casi) {
        const QByteArray path = "/d" + QByteArray::number(++n) + ".bin";
        const QByteArray dati = FakeFileServer::bytesGenerati(3, 0, 500000);
        server_.aggiungi(path, dati);
        Guasti cade;
        cade.interrompiDopo = c.dopo;
        // Ten dropped requests in all.
        cade.volte = 10; // five passes, probe and transfer, more than the counted attempts
        server_.imposta(path, cade);
        const QString id = scarica(server_.url(path));
        EXPECT_TRUE(stessi(leggi(completati_ + QString::fromLatin1(path.mid(1))), dati)) << c.caso;
        EXPECT_EQ(completato(id), "1") << c.caso;
        // Only drops that bring no byte have their timing checked.
        if (c.dopo > 0)
            continue;
        QList<qint64> trasferimenti;
        // Probes ask for "bytes=0-". Every other request for the path is a transfer, taken here
        // with its arrival time in ms.
        for (const auto& r : server_.richieste())
            if (r.path == path && r.range != "bytes=0-")
                trasferimenti << r.ms;
        // Six transfers for the no-byte case: five that drop and the one that completes.
        ASSERT_EQ(trasferimenti.size(), 6);
        // The gaps must at least double: 45, 90, 180, 360 and 720 ms for k from 1 to 5. Each bound
        // is 5 ms below a doubling from 50 ms.
        for (int k = 1; k < trasferimenti.size(); ++k)
            EXPECT_GE(trasferimenti[k] - trasferimenti[k - 1], 45 << (k - 1)) << k;
    }
}

TEST_F(Motore, AResumeIsCheckedAgainstTheFileItStarted) {
    Guasti stessoNome;
    stessoNome.contentDisposition = "attachment; filename=\"v.bin\"";
    Guasti lento = stessoNome;
    // 6000000 bytes at this pace take 3 s, leaving time to stop a run partway.
    lento.lento = 2000000; // the first block on disk at 0.5 s, the file whole at 3 s
    const QString parziale = temp_ + "v.bin.trvltmp";
    // Resume lengths here are counted in these blocks, so a stop after the first block leaves a
    // partial file whose size is a whole number of them.
    constexpr qint64 kBloccoSuDisco = 1 << 20; // what is received reaches the disk in such blocks
    // Runs a row until its partial file holds `byte` bytes, then stops it.
    const auto ferma = [&](const ParametriDownload& p, qint64 byte) {
        // Polls every 10 ms until the partial file holds `byte` bytes or the worker ends, then
        // sets Interrompi and waits for it.
        TDownload worker(p, ambiente_);
        worker.start();
        while (QFileInfo(parziale).size() < byte && !worker.isFinished())
            AttendiThread(worker, 10);
        worker.Interrompi = true;
        EXPECT_TRUE(AttendiThread(worker, 20000));
    };
    const auto finisci = [&](const ParametriDownload& p) {
        TDownload worker(p, ambiente_);
        worker.start();
        EXPECT_TRUE(AttendiThread(worker, 60000));
    };
    const QByteArray vecchi = FakeFileServer::bytesGenerati(41, 0, 6000000);
    server_.aggiungi("/v", vecchi);
    server_.imposta("/v", lento);

    // Resumed as it was begun: the range asked for carries the version it began with.
    const ParametriDownload primo = parametri(server_.url("/v"));
    // Stopped after the first block reaches disk.
    ferma(primo, kBloccoSuDisco);
    const qint64 lunghezza = QFileInfo(parziale).size();
    // The If-Range sent by the first run's last request, read before the log is cleared.
    const QByteArray versione = server_.richieste().last().ifRange;
    server_.azzera();
    // The same name but no slowing, so the resumed run finishes quickly.
    server_.imposta("/v", stessoNome);
    finisci(primo);
    EXPECT_TRUE(stessi(leggi(completati_ + "v.bin"), vecchi));
    EXPECT_FALSE(server_.richieste().last().ifRange.isEmpty());
    // The resume starts 8192 bytes before the end on disk. With 1048576 bytes written, the range
    // is "bytes=1040384-6000000".
    EXPECT_EQ(server_.richieste().last().range,
              QStringLiteral("bytes=%1-6000000").arg(lunghezza - 8192).toLatin1());
    EXPECT_TRUE(versione.isEmpty()); // a transfer from byte 0 needs none

    // Replaced on the server between two runs, the same where the resume would look again:
    // begun again from byte 0, never finished as a mix of the two.
    server_.imposta("/v", lento);
    // A new row for the same link. It uses the same partial file name, v.bin.trvltmp.
    const ParametriDownload secondo = parametri(server_.url("/v"));
    ferma(secondo, kBloccoSuDisco);
    QByteArray nuovi = vecchi;
    // Only the first 1000 bytes change. They are already on disk and far from the last 8192 bytes
    // a resume refetches, yet the result must still be entirely the new content.
    for (int i = 0; i < 1000; ++i)
        nuovi[i] = static_cast<char>(~nuovi[i]);
    server_.cambiaContenuto("/v", nuovi);
    server_.imposta("/v", stessoNome);
    finisci(secondo);
    EXPECT_TRUE(stessi(leggi(completati_ + "v.bin"), nuovi));

    // Another link's partial file of that name is left alone: this row takes its own.
    server_.aggiungi("/w", FakeFileServer::bytesGenerati(42, 0, 6000000));
    // Both links are slow, so the third row can be stopped partway while the other runs.
    server_.imposta("/w", lento);
    server_.imposta("/v", lento);
    const ParametriDownload terzo = parametri(server_.url("/v"));
    ferma(terzo, kBloccoSuDisco);
    const QByteArray suoi = leggi(parziale);
    // A different link served under the same name, v.bin.
    const ParametriDownload altro = parametri(server_.url("/w"));
    server_.imposta("/w", stessoNome);
    finisci(altro);
    // The third row's partial file is byte-for-byte unchanged after the other row finished.
    EXPECT_EQ(leggi(parziale), suoi);
    // The other row finished under a numbered name.
    EXPECT_EQ(programma_.righe[altro.IdRiga].didascalia, "v (2).bin");
}

TEST_F(Motore, ProbeFailures) {
    server_.aggiungi("/x.bin", "0123456789");
    // Each status is answered on every request. Three requests each means three probes and no
    // transfer.
    const struct {
        int stato;
        int richieste;
    } casi[] = {{503, 3}, {404, 3}, {204, 3}};
    for (const auto& c : casi) {
        Guasti g;
        g.stato = c.stato;
        // The fault is set before the log is cleared, so the count covers this run only.
        server_.imposta("/x.bin", g);
        server_.azzera();
        const QString id = scarica(server_.url("/x.bin"));
        EXPECT_EQ(completato(id), "2") << c.stato;
        EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Interrotto") << c.stato;
        EXPECT_EQ(programma_.righe[id].icona, queue::IconaFallito);
        EXPECT_EQ(server_.conteggio("/x.bin"), c.richieste) << c.stato;
    }
}

TEST_F(Motore, NamesFromTheServerStayInTheirFolder) {
    const struct {
        QByteArray path;
        QByteArray disposition;
        const char* atteso;
    } casi[] = {
        {"/q1", "attachment; filename=\"a?b.zip\"", "a"},
        {"/a%3Fb.zip", "", "a_b.zip"},
        {"/esc", "attachment; filename=\"../../x\"", ".._.._x"},
        {"/f.bin?token=1", "", "f.bin"},
    };
    for (const auto& c : casi) {
        // The server registers the path without its query and percent-decoded, the form in which
        // the request reaches it.
        const QByteArray path = c.path.split('?').first();
        server_.aggiungi(QByteArray::fromPercentEncoding(path), "contenuto");
        Guasti g;
        g.contentDisposition = c.disposition;
        server_.imposta(QByteArray::fromPercentEncoding(path), g);
        scarica(server_.radice() + c.path);
        EXPECT_EQ(leggi(completati_ + c.atteso), "contenuto") << c.path.toStdString();
    }
    // Only the database sits in the temporary root, so no name climbed out of the completed
    // folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"database.opt"}));
    // Without Content-Disposition the name is the last segment after the redirects.
    server_.aggiungi("/finale.rar", "rar");
    Guasti redirect;
    redirect.redirectA = "/finale.rar";
    server_.aggiungi("/inizio", "x");
    server_.imposta("/inizio", redirect);
    // An older file of the same name in the completed folder is replaced by the download.
    scrivi(completati_ + "finale.rar", "an older file");
    scarica(server_.url("/inizio"));
    EXPECT_EQ(leggi(completati_ + "finale.rar"), "rar");
}

TEST_F(Motore, RevSkippedAndEqualFoldersRenamedInPlace) {
    server_.aggiungi("/Parte.REV", "rev");
    const QString rev =
        scarica(server_.url("/Parte.REV"), [](ParametriDownload& p) { p.SaltaRev = true; });
    // A skipped ".REV" still counts as finished, with "Skipped" in place of a size.
    EXPECT_EQ(programma_.righe[rev].celle[queue::cella::Size], "Skipped");
    EXPECT_EQ(completato(rev), "1");
    EXPECT_FALSE(QFile::exists(temp_ + "Parte.REV.trvltmp"));

    server_.aggiungi("/stesso.bin", "stesso");
    // The completed folder equals the temp folder, and the finished file ends there under its
    // plain name.
    const QString id = scarica(server_.url("/stesso.bin"),
                               [this](ParametriDownload& p) { p.CartellaCompletati = temp_; });
    EXPECT_EQ(leggi(temp_ + "stesso.bin"), "stesso");
    EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Completato");
}

TEST_F(Motore, StopKeepsThePartialFileAndALaterStartFinishesItExactly) {
    const QByteArray dati = FakeFileServer::bytesGenerati(9, 0, 2000000);
    server_.aggiungi("/lento.bin", dati);
    Guasti lento;
    lento.lento = 400000;
    server_.imposta("/lento.bin", lento);
    // Made by hand so the stopped run and the resumed run share the same parameters and row.
    const QString id =
        QString::number(queue::InserisciLink(db_, server_.url("/lento.bin"), {}, {}, false, {}));
    ParametriDownload p;
    p.IdRiga = id;
    p.Link = server_.url("/lento.bin");
    p.CartellaTemp = temp_;
    p.CartellaCompletati = completati_;
    {
        TDownload worker(p, ambiente_);
        worker.start();
        // Polls every 20 ms until at least 300000 bytes are on disk.
        while (QFileInfo(temp_ + "lento.bin.trvltmp").size() < 300000)
            AttendiThread(worker, 20);
        worker.Interrompi = true;
        EXPECT_TRUE(AttendiThread(worker, 20000));
    }
    // A stopped row is recorded neither as finished nor as failed.
    EXPECT_EQ(completato(id), "0");
    const qint64 parziale = QFileInfo(temp_ + "lento.bin.trvltmp").size();
    EXPECT_GT(parziale, 300000);
    // Faults are cleared so the resumed run goes at full speed.
    server_.imposta("/lento.bin", Guasti{});
    TDownload ripresa(p, ambiente_);
    ripresa.start();
    EXPECT_TRUE(AttendiThread(ripresa, 60000));
    EXPECT_TRUE(stessi(leggi(completati_ + "lento.bin"), dati));
    // The resumed request starts 8192 bytes before the end of what was on disk.
    EXPECT_EQ(range("/lento.bin").last(),
              QStringLiteral("bytes=%1-2000000").arg(parziale - 8192).toLatin1());
}

TEST_F(Motore, AnswersThatAreNotTheFileAreNeverWrittenIntoIt) {
    const QByteArray dati = FakeFileServer::bytesGenerati(11, 0, 200000);
    // Builds a Guasti through a lambda, so each table entry sets only the faults it needs.
    const auto guasti = [](const std::function<void(Guasti&)>& cambia) {
        Guasti g;
        cambia(g);
        return g;
    };
    const struct {
        const char* caso;
        Guasti guasti;
        const char* completato;
    } casi[] = {
        {"link expired once", guasti([](Guasti& g) {
             g.paginaErrore = "<html>scaduto</html>";
             g.paginaSoloSuRipresa = true;
             g.dopo = 1;
             g.volte = 1;
         }),
         "1"},
        {"link expired for good", guasti([](Guasti& g) {
             g.paginaErrore = "<html>scaduto</html>";
             g.paginaSoloSuRipresa = true;
         }),
         "2"},
        {"range from elsewhere once", guasti([](Guasti& g) {
             g.scartoInizio = 100;
             g.dopo = 1;
             g.volte = 1;
         }),
         "1"},
        {"range of another total", guasti([](Guasti& g) { g.scartoTotale = 7; }), "2"},
        {"body past its end", guasti([](Guasti& g) {
             g.byteInPiu = 5000;
             g.dopo = 1;
         }),
         "1"},
        {"file replaced between passes", guasti([](Guasti& g) { g.etagVariabile = true; }), "1"},
    };
    // In every case the worker resumes from a 100000-byte partial file. Cases expecting "1" must
    // still end with the whole file, and those expecting "2" fail.
    int n = 0;
    for (const auto& c : casi) {
        const QByteArray path = "/h" + QByteArray::number(++n) + ".bin";
        const QString nome = QString::fromLatin1(path.mid(1));
        server_.aggiungi(path, dati);
        server_.imposta(path, c.guasti);
        // A partial file makes the worker ask for a range, which is where these faulty answers are
        // served.
        scrivi(temp_ + nome + ".trvltmp", dati.left(100000));
        const QString id = scarica(server_.url(path));
        EXPECT_EQ(completato(id), c.completato) << c.caso;
        if (QByteArray(c.completato) == "1") {
            EXPECT_TRUE(stessi(leggi(completati_ + nome), dati)) << c.caso;
            continue;
        }
        EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Interrotto") << c.caso;
        EXPECT_FALSE(QFile::exists(completati_ + nome)) << c.caso;
        // After a failure the partial file holds only real bytes: whatever its length, it equals
        // the file's prefix of that length.
        const QByteArray parziale = leggi(temp_ + nome + ".trvltmp");
        EXPECT_TRUE(stessi(parziale, dati.left(parziale.size()))) << c.caso;
    }
}

TEST_F(Motore, AWebPageWhereAHostPromisedAFileIsAMissingFile) {
    const QByteArray pagina = "<html>il file non esiste</html>";
    server_.aggiungi("/pagina", pagina);
    Guasti html;
    html.tipo = "text/html; charset=utf-8";
    server_.imposta("/pagina", html);
    // Only links containing "altro" count as listed hosts.
    ambiente_.hostConosciuto = [](const QString& link) { return link.contains("altro"); };
    // Each service request is answered at once by routing the row id, the text before "!", to
    // /pagina. A payload "12!" followed by a link becomes "12|" followed by the page URL.
    ambiente_.accesso.senddata = [this](const QString& codice, const QString& payload) {
        if (codice == "#0333")
            InstradaLinkServizio(attivi_,
                                 payload.section('!', 0, 0) + '|' + server_.url("/pagina"));
        std::lock_guard lock(bloccoInviati_);
        inviati_ << codice + payload;
    };
    const QString ospitato = scarica("http://altro.example/file.rar");
    EXPECT_EQ(completato(ospitato), "2");
    EXPECT_EQ(server_.conteggio("/pagina"), 3); // three probes, never a transfer
    EXPECT_FALSE(QFile::exists(completati_ + "pagina"));
    // A host's page still has its size and name announced before it is judged.
    test::FakeHostSite sito;
    net::ArchivioCookie cookie;
    ambiente_.accesso.sitoBase = sito.radice();
    ambiente_.accesso.cookie = &cookie;
    test::FileOspitato paginaHost = test::FileOspitato::generated("pag123", "Pagina.rar", 5000);
    // The host's file is served as a web page.
    paginaHost.type = "text/html";
    sito.addFile(paginaHost);
    const QString link = sito.link("pag123");
    const QString host = scarica(link, [](ParametriDownload& p) {
        p.AccountEmail = test::FakeHostSite::kEmail;
        p.AccountPassword = test::FakeHostSite::kPassword;
    });
    EXPECT_EQ(completato(host), "2");
    // Three announcements, one for each attempt.
    EXPECT_EQ(inviati().filter("#0600").size(), 3);
    // With no link or archive password the fields between separators are empty, which gives nine
    // pipes before the size 5000.
    EXPECT_TRUE(inviati().contains("#0600" + link + "|||||||||5000|||Pagina.rar"));
    // A plain link to a page is the page the user asked for.
    const QString diretto = scarica(server_.url("/pagina"));
    // A direct link that serves a web page is saved as a finished file.
    EXPECT_EQ(completato(diretto), "1");
    EXPECT_EQ(leggi(completati_ + "pagina"), pagina);
}

TEST_F(Motore, RowsWithOneNameKeepEachItsOwnFile) {
    Guasti stesso;
    stesso.contentDisposition = "attachment; filename=\"same.bin\"";
    // Both are slowed down so that both write at the same time.
    stesso.lento = 2000000; // both are writing at once
    const QByteArray contenuti[] = {FakeFileServer::bytesGenerati(21, 0, 400000),
                                    FakeFileServer::bytesGenerati(22, 0, 400000)};
    const QByteArray path[] = {"/uno", "/due"};
    // Both workers are kept alive, listed as active and started together before either is waited
    // on.
    std::vector<std::unique_ptr<TDownload>> lavoratori;
    for (int i = 0; i < 2; ++i) {
        server_.aggiungi(path[i], contenuti[i]);
        server_.imposta(path[i], stesso);
        lavoratori.push_back(
            std::make_unique<TDownload>(parametri(server_.url(path[i])), ambiente_));
        attivi_.Lista << lavoratori.back().get();
    }
    for (const auto& w : lavoratori)
        w->start();
    for (const auto& w : lavoratori)
        EXPECT_TRUE(AttendiThread(*w, 60000));
    // The list is cleared before the workers it points at are destroyed.
    attivi_.Lista.clear();
    QStringList nomi;
    for (int i = 0; i < 2; ++i) {
        const QString id = lavoratori[i]->IdRiga;
        nomi << programma_.righe[id].didascalia;
        EXPECT_EQ(completato(id), "1");
        EXPECT_TRUE(stessi(leggi(completati_ + nomi.last()), contenuti[i])) << i;
    }
    // Sorted, because which row gets the plain name depends on timing.
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, QStringList({"same (2).bin", "same.bin"}));
    // The same link again replaces its own earlier file, whichever name it took.
    const QString ancora = scarica(server_.url("/uno"));
    EXPECT_EQ(programma_.righe[ancora].didascalia,
              programma_.righe[lavoratori[0]->IdRiga].didascalia);
    // Still two files: the repeat replaced its own earlier file and did not add a third.
    EXPECT_EQ(QDir(completati_).entryList(QDir::Files).size(), 2);
}

TEST_F(Motore, MissingFoldersAreMadeAndOnesThatCannotBeSaySo) {
    server_.aggiungi("/f.bin", "contenuto");
    // Both folders are removed, so the worker has to create them.
    QDir(temp_).removeRecursively();
    QDir(completati_).removeRecursively();
    EXPECT_EQ(completato(scarica(server_.url("/f.bin"))), "1");
    EXPECT_EQ(leggi(completati_ + "f.bin"), "contenuto");

    // A regular file where a folder would go, so no path below it can be created.
    scrivi(dir_.path() + "/file", "not a folder");
    const QString bloccato = dir_.path() + "/file/sotto/";
    const QString senzaTemp =
        scarica(server_.url("/f.bin"), [&](ParametriDownload& p) { p.CartellaTemp = bloccato; });
    EXPECT_EQ(programma_.righe[senzaTemp].celle[queue::cella::Stato], "Cartella non accessibile");
    EXPECT_EQ(completato(senzaTemp), "2");

    const QString senzaCompletati = scarica(
        server_.url("/f.bin"), [&](ParametriDownload& p) { p.CartellaCompletati = bloccato; });
    // The download finished and is recorded "1", but the file stays in the temp folder under its
    // final name.
    EXPECT_EQ(programma_.righe[senzaCompletati].celle[queue::cella::Stato],
              "Completato ma non spostato!");
    EXPECT_EQ(programma_.righe[senzaCompletati].celle[queue::cella::Progresso],
              "Cartella non accessibile");
    EXPECT_EQ(completato(senzaCompletati), "1");
    EXPECT_EQ(leggi(temp_ + "f.bin"), "contenuto");
}

TEST_F(Motore, AMoveToAnotherFileSystemLeavesOnlyTheWholeFile) {
    // Placed in /dev/shm so the move crosses into a different file system.
    QTemporaryDir altro("/dev/shm/tarvolin-XXXXXX"); // a tmpfs apart from the test's folder
    if (!altro.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const QByteArray dati = FakeFileServer::bytesGenerati(31, 0, 3000000);
    server_.aggiungi("/lontano.bin", dati);
    const QString cartella = altro.path() + "/done/";
    const QString id = scarica(server_.url("/lontano.bin"),
                               [&](ParametriDownload& p) { p.CartellaCompletati = cartella; });
    EXPECT_EQ(completato(id), "1");
    EXPECT_TRUE(stessi(leggi(cartella + "lontano.bin"), dati));
    // Hidden files are listed too, so a dot-named leftover copy, like the ".trvlcopia" name
    // planted in the next test, would show here.
    EXPECT_EQ(QDir(cartella).entryList(QDir::Files | QDir::Hidden), QStringList{"lontano.bin"});
    EXPECT_FALSE(QFile::exists(temp_ + "lontano.bin.trvltmp"));
}

TEST_F(Motore, PlantedLinksAreNeverWrittenThrough) {
    // Needed only by the last case, which is skipped when this folder could not be created.
    QTemporaryDir shm("/dev/shm/tarvolin-XXXXXX"); // a move across file systems copies
    const QString canarino = dir_.path() + "/canarino";
    const QString lontano = shm.path() + "/done/";
    const struct {
        const char* caso;
        QString nome;       // the file served
        QString cartella;   // where it finishes
        QString posto;      // where the link is planted, "%1" the row id
        bool fisso = false; // a hard link
    } casi[] = {
        {"partial file", "p1.bin", completati_, temp_ + "p1.bin.trvltmp"},
        {"the row's own partial file", "p2.bin", completati_, temp_ + "p2.bin.%1.trvltmp"},
        {"hard link at the partial file", "p3.bin", completati_, temp_ + "p3.bin.trvltmp", true},
        {"finished file", "p4.bin", completati_, completati_ + "p4.bin"},
        {"copy across file systems", "p5.bin", lontano, lontano + ".p5.bin.trvlcopia"},
    };
    for (const auto& c : casi) {
        if (c.cartella == lontano && !shm.isValid())
            continue;
        // Rewritten on every pass so that a write through any planted link shows.
        scrivi(canarino, "canarino");
        const QByteArray dati = FakeFileServer::bytesGenerati(51, 0, 100000);
        server_.aggiungi("/" + c.nome.toUtf8(), dati);
        ParametriDownload p = parametri(server_.url("/" + c.nome.toUtf8()));
        p.CartellaCompletati = c.cartella;
        // "%1" becomes this row's id, for example "p2.bin.5.trvltmp" for row 5.
        const QString posto = QString(c.posto).replace("%1", p.IdRiga);
        QDir().mkpath(QFileInfo(posto).path());
        // A hard link made with ::link for the hard-link case and a symlink otherwise. Both point
        // at the canary.
        ASSERT_TRUE(c.fisso ? ::link(qPrintable(canarino), qPrintable(posto)) == 0
                            : QFile::link(canarino, posto))
            << c.caso;
        TDownload worker(p, ambiente_);
        worker.start();
        EXPECT_TRUE(AttendiThread(worker, 60000));
        EXPECT_EQ(completato(p.IdRiga), "1") << c.caso;
        EXPECT_TRUE(stessi(leggi(c.cartella + c.nome), dati)) << c.caso;
        // The finished file is a regular file, not the planted link.
        EXPECT_FALSE(QFileInfo(c.cartella + c.nome).isSymLink()) << c.caso;
        EXPECT_TRUE(leggi(canarino) == "canarino") << c.caso;
        // The planted link is removed. Each case serves a different name, so the passes stay
        // apart.
        QFile::remove(posto);
    }
}

// fsync, while one lives: fails for partial files or for folders when told to, and notes for
// each folder fsynced what `allaCartella` says at that moment.
class DiscoGuasto {
public:
    // The living instance is published in a static pointer that the program-wide fsync reads. Only
    // one can be active at a time.
    DiscoGuasto() { attivo_ = this; }
    ~DiscoGuasto() { attivo_ = nullptr; }
    DiscoGuasto(const DiscoGuasto&) = delete;
    DiscoGuasto& operator=(const DiscoGuasto&) = delete;

    // Reached for every fsync in the test program through the extern "C" definition. With no live
    // instance, or if fstat fails, it issues the system call directly, because calling fsync here
    // would re-enter this function.
    static int fsync(int fd) {
        DiscoGuasto* d = attivo_.load();
        struct stat st {};
        if (d == nullptr || ::fstat(fd, &st) != 0)
            return static_cast<int>(::syscall(SYS_fsync, fd));
        // The path behind the descriptor, read from its /proc/self/fd link.
        const QString percorso = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (S_ISDIR(st.st_mode)) {
            // The callback runs before the lock is taken. The test's callback opens its own
            // database connection.
            const QString visto = d->allaCartella ? d->allaCartella() : QString();
            std::lock_guard lock(d->blocco_);
            // Recorded as the path, "/ " and the callback's answer. The completed folder
            // ".../done" answered "0" gives ".../done/ 0", which is completati_ followed by " 0".
            d->cartelle_ << percorso + "/ " + visto;
        }
        if ((d->guastoParziali && percorso.endsWith(".trvltmp")) ||
            (d->guastoCartelle && S_ISDIR(st.st_mode))) {
            // Folders fail with EINVAL and partial files with EIO.
            errno = S_ISDIR(st.st_mode) ? EINVAL : EIO;
            return -1;
        }
        return static_cast<int>(::syscall(SYS_fsync, fd));
    }
    QStringList cartelle() {
        std::lock_guard lock(blocco_);
        return cartelle_;
    }
    // Atomic because the test flips them while worker threads are calling fsync.
    std::atomic<bool> guastoParziali{false}, guastoCartelle{false};
    std::function<QString()> allaCartella; // set before a worker starts

private:
    static inline std::atomic<DiscoGuasto*> attivo_{nullptr};
    std::mutex blocco_;
    QStringList cartelle_;
};

TEST_F(Motore, RecordedFinishedOnlyOnceOnTheDiskAndNeverFromBytesAFlushLost) {
    DiscoGuasto disco;
    // The completed folder is flushed while the row is still to be recorded.
    server_.aggiungiGenerato("/s.bin", 300000, 61);
    const ParametriDownload p = parametri(server_.url("/s.bin"));
    // Reads the row's completato through a connection of its own, at the moment the folder is
    // flushed.
    disco.allaCartella = [&] {
        queue::Database lettore(dir_.path() + "/database.opt");
        return lettore.Query("SELECT completato FROM table_download WHERE id = ?", {p.IdRiga})
            .Value(0, "completato");
    };
    {
        TDownload worker(p, ambiente_);
        worker.start();
        EXPECT_TRUE(AttendiThread(worker, 60000));
    }
    // Cleared once the worker is gone, so later flushes no longer query the database.
    disco.allaCartella = nullptr;
    EXPECT_EQ(completato(p.IdRiga), "1");
    // "0" was seen while the completed folder was flushed, so the folder reached disk before the
    // row was recorded as finished.
    EXPECT_TRUE(disco.cartelle().contains(completati_ + " 0"));

    // A folder the disk cannot flush still holds the whole file.
    disco.guastoCartelle = true;
    server_.aggiungiGenerato("/u.bin", 300000, 63);
    // With folder flushes failing, the row still finishes and the file holds all 300000 bytes.
    EXPECT_EQ(completato(scarica(server_.url("/u.bin"))), "1");
    EXPECT_EQ(QFileInfo(completati_ + "u.bin").size(), 300000);
    disco.guastoCartelle = false;

    // Bytes whose flush failed are never finished, nor kept to be resumed.
    disco.guastoParziali = true;
    server_.aggiungiGenerato("/t.bin", 300000, 62);
    const QString fallito = scarica(server_.url("/t.bin"));
    EXPECT_EQ(completato(fallito), "2");
    EXPECT_EQ(programma_.righe[fallito].celle[queue::cella::Stato], "Interrotto");
    // The partial file is left at 0 bytes, so nothing remains to resume from.
    EXPECT_EQ(QFileInfo(temp_ + "t.bin.trvltmp").size(), 0);
    EXPECT_FALSE(QFile::exists(completati_ + "t.bin"));
}

// One number for each set in a folder: the group's first stays, another group never shares it.
TEST(RegistroFile, ASetKeepsTheNumberItsGroupTookFirst) {
    RegistroFile r;
    // In folder /d/, group G reserves "Film (2)", number 2, for the base name "Film".
    EXPECT_TRUE(r.PrenotaSet("/d/", "Film", "Film (2)", 2, "G"));
    // Group G already holds number 2, so its request for the plain name with number 1 is refused.
    EXPECT_FALSE(r.PrenotaSet("/d/", "Film", "Film", 1, "G")); // a volume that looked earlier
    // With the final flag set, G is granted number 3 too. NumeroSet still answers 2 for G below.
    EXPECT_TRUE(r.PrenotaSet("/d/", "Film", "Film (3)", 3, "G", true)); // its own could not be had
    // Number 2 belongs to G, so H cannot take it.
    EXPECT_FALSE(r.PrenotaSet("/d/", "Film", "Film (2)", 2, "H"));
    EXPECT_TRUE(r.PrenotaSet("/d/", "Film", "Film", 1, "H"));
    // A different folder keeps numbers of its own, so H gets 2 there.
    EXPECT_TRUE(r.PrenotaSet("/altra/", "Film", "Film (2)", 2, "H"));
    EXPECT_EQ(r.NumeroSet("/d/", "Film", "G"), 2);
    EXPECT_EQ(r.NumeroSet("/d/", "Film", "H"), 1);
}

// Writes beyond this size fail with EFBIG while it lives.
class LimiteFile {
public:
    explicit LimiteFile(rlim_t byte) {
        getrlimit(RLIMIT_FSIZE, &prima_);
        // SIGXFSZ is ignored because its default action ends the process. With it ignored, writes
        // past the limit fail with EFBIG.
        segnale_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit is kept as it was.
        const rlimit limite{byte, prima_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limite);
    }
    ~LimiteFile() {
        // Restores the limit and the signal handler. Both are process-wide, so they must not
        // outlive the case.
        setrlimit(RLIMIT_FSIZE, &prima_);
        std::signal(SIGXFSZ, segnale_);
    }
    LimiteFile(const LimiteFile&) = delete;
    LimiteFile& operator=(const LimiteFile&) = delete;

private:
    rlimit prima_{};
    void (*segnale_)(int) = nullptr;
};

TEST_F(Motore, FailuresThatRepeatUseUpTheAttempts) {
    // A probe that looks fine and transfers that never bring the file.
    test::RecordingHttpServer guasto;
    // The probe range "bytes=0-" gets a 10-byte partial answer that looks valid, and every other
    // request gets 500.
    guasto.get("/.*", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Range") == "bytes=0-") {
            res.status = 206;
            res.set_header("Content-Range", "bytes 0-9/10");
            res.set_content("0123456789", "application/octet-stream");
        } else {
            res.status = 500;
            res.set_content("errore", "text/plain");
        }
    });
    // Port 0 lets the system pick a free port, read back with port().
    guasto.start(0);
    const QString radice = QStringLiteral("http://127.0.0.1:%1").arg(guasto.port());
    server_.aggiungiGenerato("/grande.bin", 300000, 6);

    const struct {
        const char* caso;
        QString url;
        std::function<int()> richieste;
        rlim_t limite;
    } casi[] = {
        {"HTTP 500 after a good probe", radice + "/x.bin",
         [&] { return int(guasto.requests().size()); }, RLIM_INFINITY},
        {"write refused", server_.url("/grande.bin"),
         [&] { return server_.conteggio("/grande.bin"); }, 100000},
    };
    for (const auto& c : casi) {
        // Set only in the write-refusal case: a 100000-byte limit for a 300000-byte file.
        std::optional<LimiteFile> limite;
        if (c.limite != RLIM_INFINITY)
            limite.emplace(c.limite);
        const QString id = scarica(c.url);
        // Dropped right after the run, before the database is read.
        limite.reset();
        EXPECT_EQ(completato(id), "2") << c.caso;
        EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Interrotto") << c.caso;
        EXPECT_EQ(c.richieste(), 6) << c.caso; // three probes and three transfers
    }
}

TEST_F(Motore, FreeSpaceIsCheckedBeforeAByteIsWritten) {
    test::RecordingHttpServer enorme;
    enorme.get("/.*", [](const httplib::Request&, httplib::Response& res) {
        // The announced size is 2^50 bytes.
        constexpr size_t kPetabyte = size_t(1) << 50;
        res.status = 206;
        res.set_header("Content-Range", "bytes 0-" + std::to_string(kPetabyte - 1) + "/" +
                                            std::to_string(kPetabyte));
        // Sends 64 KiB of zeros per call until 1 MiB has gone, then returns false, which ends the
        // body. The size announced in the header can never fit on disk.
        res.set_content_provider(kPetabyte, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     static const std::string zeri(65536, '\0');
                                     return offset < (1 << 20) &&
                                            sink.write(zeri.data(), zeri.size());
                                 });
    });
    enorme.start(0);
    const QString id = scarica(QStringLiteral("http://127.0.0.1:%1/enorme.iso").arg(enorme.port()));
    EXPECT_EQ(completato(id), "2");
    // A shortage of disk space turns off automatic downloading.
    EXPECT_TRUE(programma_.automaticoSpento);
    // A full disk fails each pass, and the row says so to the end; it ended failed once.
    EXPECT_EQ(programma_.righe[id].celle[queue::cella::Stato], "Spazio insufficiente");
    // Exactly one end was reported, as failed, although every attempt ran out of space.
    EXPECT_EQ(programma_.conclusi, QStringList{id + " no"});
    // Not a byte was written to the partial file.
    EXPECT_EQ(QFileInfo(temp_ + "enorme.iso.trvltmp").size(), 0);
    EXPECT_EQ(enorme.requests().size(), 3); // probes only
}

TEST_F(Motore, AThreadToldToEndLeavesAHangingServerAtOnce) {
    const struct {
        const char* caso;
        bool prima;
        qint64 dopo;
    } casi[] = {{"before the headers", true, -1}, {"inside the body", false, 50000}};
    int n = 0;
    for (const auto& c : casi) {
        const QByteArray path = "/fermo" + QByteArray::number(++n) + ".bin";
        server_.aggiungiGenerato(path, 300000, 8);
        Guasti blocca;
        blocca.bloccaPrima = c.prima;
        blocca.bloccaDopo = c.dopo;
        server_.imposta(path, blocca);
        const ParametriDownload p = parametri(server_.url(path));
        TDownload worker(p, ambiente_);
        worker.start();
        // The largest byte count the server reports as sent for this path. Inside the loop it
        // hides the fixture's inviati().
        const auto inviati = [&] {
            qint64 byte = 0;
            for (const auto& r : server_.richieste())
                byte = r.path == path ? std::max(byte, r.byteInviati) : byte;
            return byte;
        };
        // Waits until the stall is reached: for the first case until a request has arrived, for
        // the second until 50000 bytes have gone out.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                AttendiThread(worker, 10);
                return c.prima ? server_.conteggio(path) > 0 : inviati() >= c.dopo;
            },
            10000))
            << c.caso;
        QTest::qWait(200); // well into the stall
        QElapsedTimer fine;
        fine.start();
        // Both the worker's own flag and Qt's interruption request are set.
        worker.Interrompi = true;
        worker.requestInterruption();
        EXPECT_TRUE(AttendiThread(worker, 10000)) << c.caso;
        // The worker must end within 2.5 s, although the server never answers further.
        EXPECT_LT(fine.elapsed(), 2500) << c.caso;
        // A row ended this way stays "0", neither finished nor failed.
        EXPECT_EQ(completato(p.IdRiga), "0") << c.caso;
    }
}

} // namespace

// The program's fsync, in this test program: a disk that fails cannot be had otherwise.
extern "C" int fsync(int fd) {
    // Defined with C linkage, so this definition replaces fsync for the whole test program and
    // every call goes through DiscoGuasto.
    return DiscoGuasto::fsync(fd);
}
