/*
 * Tests the limits and callbacks of ClientHttp against the SitoTest site. limiteCorpo caps a body
 * kept in memory, while scrivi streams it instead. inizioCorpo sees the response before its body
 * and can stop there. progresso counts received bytes and can abort. The read timeout fires on
 * silence. Error statuses keep their page without calling scrivi or progresso. The remaining cases
 * cover a refused connection and proxy variables in the environment.
 */
#include "net/client.h"

#include "sito_prova.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <cstdlib>

namespace tarvolin::net {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

class LimitiTest : public prova::SitoTest {
protected:
    // A plain GET for a path on the site.
    Richiesta Verso(const QString& percorso) const {
        Richiesta r;
        r.url = server_.url(percorso);
        return r;
    }
};

// A body exactly at the limit passes and one byte over fails, both with a set length and with
// chunks. 17825792 bytes (17 MiB) over a 16 MiB limit fails in memory but succeeds when scrivi
// takes the bytes. The 404 page has 15 bytes, which is over a limit of 5, and it is never passed
// to scrivi.
TEST_F(LimitiTest, CorpoInMemoriaLimitatoEScartatoOltre) {
    const struct {
        QString percorso;
        qint64 limite;
        bool scrivi;
        bool ok;
    } casi[] = {
        {"/grande/1000", 1000, false, true},
        {"/grande/1001", 1000, false, false},
        {"/a-pezzi/1000", 1000, false, true},
        {"/a-pezzi/1001", 1000, false, false},
        {"/a-pezzi/300000", 200000, false, false},
        {"/grande/17825792", 16 * kMiB, false, false},
        {"/a-pezzi/17825792", 16 * kMiB, false, false},
        {"/grande/17825792", 16 * kMiB, true, true},
        {"/errore/404", 5, true, false},
    };
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso.toStdString());
        qint64 scritti = 0;
        Richiesta r = Verso(caso.percorso);
        r.limiteCorpo = caso.limite;
        if (caso.scrivi)
            r.scrivi = [&](const char*, size_t n) {
                scritti += qint64(n);
                return true;
            };
        const Risposta risposta = client.Esegui(r);
        EXPECT_EQ(risposta.ok, caso.ok) << risposta.errore.toStdString();
        if (caso.ok) {
            // The size comes from the path: "/grande/1000" splits into "", "grande", "1000", and
            // section 2 is "1000".
            const qint64 atteso = caso.percorso.section('/', 2).toLongLong();
            EXPECT_EQ(caso.scrivi ? scritti : risposta.corpo.size(), atteso);
        } else {
            EXPECT_EQ(risposta.errore, "corpo oltre il limite");
            // A body over the limit must be released, not just emptied, and scrivi must have
            // received nothing.
            EXPECT_EQ(risposta.corpo.capacity(), 0);
            EXPECT_EQ(scritti, 0);
        }
    }
}

// inizioCorpo must run exactly once, after redirects and before the body, with the final URL,
// status and length. Returning false still counts as ok and writes nothing. A 404 is still
// reported to inizioCorpo but ends not ok.
TEST_F(LimitiTest, InizioCorpoFermaPrimaDelCorpo) {
    const struct {
        const char* percorso;
        bool continua;
        bool ok;
        long stato;
        qint64 corpo;
    } casi[] = {
        {"/grande/10485760", false, true, 200, 0},
        {"/salto-grande", false, true, 200, 0},
        {"/grande/1000", true, true, 200, 1000},
        {"/errore/404", false, false, 404, 0},
    };
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso);
        int chiamate = 0;
        qint64 scritti = 0;
        Risposta vista;
        Richiesta r = Verso(caso.percorso);
        r.inizioCorpo = [&](const Risposta& parziale) {
            ++chiamate;
            vista = parziale;
            return caso.continua;
        };
        r.scrivi = [&](const char*, size_t n) {
            scritti += qint64(n);
            return true;
        };
        const Risposta risposta = client.Esegui(r);
        EXPECT_EQ(risposta.ok, caso.ok) << risposta.errore.toStdString();
        EXPECT_EQ(risposta.stato, caso.stato);
        EXPECT_EQ(scritti, caso.corpo);
        // The body goes to scrivi, so it never collects in corpo.
        EXPECT_TRUE(risposta.corpo.isEmpty());
        EXPECT_EQ(chiamate, 1);
        EXPECT_EQ(vista.stato, caso.stato);
        EXPECT_EQ(vista.urlFinale, risposta.urlFinale);
        EXPECT_EQ(vista.ContentLength(), risposta.ContentLength());
    }
    // The probe's answer names the redirect's target and its length.
    Richiesta sonda = Verso("/salto-grande");
    sonda.inizioCorpo = [](const Risposta&) { return false; };
    const Risposta risposta = client.Esegui(sonda);
    EXPECT_EQ(risposta.urlFinale, server_.url("/grande/10485760"));
    EXPECT_EQ(risposta.ContentLength(), 10485760);
}

// Over a 4 MiB body, each progress value must exceed the one before. Returning false aborts with
// "interrotto" after at least 1 MiB and before the end.
TEST_F(LimitiTest, ProgressoContaIlCorpoEPuoInterrompere) {
    const struct {
        qint64 fermaA; // 0: never
        bool ok;
    } casi[] = {{0, true}, {kMiB, false}};
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        qint64 ultimo = 0;
        bool crescente = true;
        Richiesta r = Verso("/grande/4194304");
        r.scrivi = [](const char*, size_t) { return true; };
        r.progresso = [&](qint64 ricevuti) {
            crescente = crescente && ricevuti > ultimo;
            ultimo = ricevuti;
            return caso.fermaA == 0 || ricevuti < caso.fermaA;
        };
        const Risposta risposta = client.Esegui(r);
        EXPECT_EQ(risposta.ok, caso.ok) << risposta.errore.toStdString();
        EXPECT_TRUE(crescente);
        if (caso.ok) {
            EXPECT_EQ(ultimo, 4 * kMiB);
        } else {
            EXPECT_EQ(risposta.errore, "interrotto");
            EXPECT_GE(ultimo, kMiB);
            EXPECT_LT(ultimo, 4 * kMiB);
        }
    }
    // The client stays usable after an aborted transfer.
    EXPECT_EQ(client.Get(server_.url("/salta/0")).corpo, "fine");
}

// With a 300 ms limit, a stall before the headers or in mid-body fails within 300–3000 ms, well
// before the server's 5 s wait ends. "/lento" lasts about a second and succeeds, because its gaps
// are 100 ms: the limit measures silence, not the whole transfer.
TEST_F(LimitiTest, TempoDiLetturaSenzaByte) {
    const struct {
        const char* percorso;
        bool ok;
    } casi[] = {{"/stallo-inizio", false}, {"/stallo-corpo", false}, {"/lento", true}};
    Profilo profilo;
    profilo.timeoutLetturaMs = 300;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso);
        // A new client per case, so a stalled transfer does not affect the next case.
        ClientHttp client(profilo);
        QElapsedTimer tempo;
        tempo.start();
        const Risposta r = client.Get(server_.url(caso.percorso));
        EXPECT_EQ(r.ok, caso.ok) << r.errore.toStdString();
        EXPECT_LT(tempo.elapsed(), 3000);
        if (!caso.ok) {
            EXPECT_EQ(r.errore, "tempo di lettura scaduto");
            EXPECT_GE(tempo.elapsed(), 300);
        }
    }
}

// A non-2xx status gives ok false, errore "HTTP <code>", the error page in corpo, and headers
// readable in any case ("x-motivo" for "X-Motivo"). scrivi and progresso are never called, even
// when they are set.
TEST_F(LimitiTest, StatoDiErroreConPaginaDiErrore) {
    const struct {
        const char* percorso;
        bool scrivi;
    } casi[] = {{"/errore/404", false}, {"/errore/500", false}, {"/errore/403", true}};
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso);
        bool scritto = false;
        bool progresso = false;
        Richiesta r = Verso(caso.percorso);
        if (caso.scrivi) {
            r.scrivi = [&](const char*, size_t) { return scritto = true; };
            r.progresso = [&](qint64) { return progresso = true; };
        }
        const Risposta risposta = client.Esegui(r);
        // The status is taken from the path: "/errore/403" gives 403.
        const long stato = QString(caso.percorso).section('/', 2).toLong();
        EXPECT_FALSE(risposta.ok);
        EXPECT_EQ(risposta.errore, QStringLiteral("HTTP %1").arg(stato));
        EXPECT_EQ(risposta.stato, stato);
        EXPECT_EQ(risposta.corpo, "pagina mancante");
        EXPECT_EQ(risposta.Intestazione("x-motivo"), "prova");
        EXPECT_FALSE(scritto);
        EXPECT_FALSE(progresso);
    }
}

// With nothing listening on the port, the request fails with stato 0 and an error message.
TEST(ClientHttpRete, PortaSenzaServer) {
    ClientHttp client(Profilo{});
    const Risposta r = client.Get(QStringLiteral("http://127.0.0.1:%1/").arg(prova::PortaChiusa()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.stato, 0);
    EXPECT_FALSE(r.errore.isEmpty());
}

// Sets proxy variables for its lifetime and restores what was there.
class AmbienteProxy {
public:
    // Each variable's old value, and whether it was set, are kept in kNomi order for the
    // destructor.
    explicit AmbienteProxy(const QByteArray& proxy) {
        for (const char* nome : kNomi) {
            precedenti_.append(qgetenv(nome));
            presenti_.append(qEnvironmentVariableIsSet(nome));
            if (QByteArray(nome).contains("no_proxy"))
                qunsetenv(nome);
            else
                qputenv(nome, proxy);
        }
    }
    ~AmbienteProxy() {
        for (qsizetype i = 0; i < precedenti_.size(); ++i) {
            // presenti_ tells "unset" apart from "set but empty", which qgetenv returns
            // identically, so unset variables are unset again rather than left empty.
            if (presenti_[i])
                qputenv(kNomi[i], precedenti_[i]);
            else
                qunsetenv(kNomi[i]);
        }
    }
    AmbienteProxy(const AmbienteProxy&) = delete;
    AmbienteProxy& operator=(const AmbienteProxy&) = delete;

private:
    static constexpr const char* kNomi[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                            "no_proxy",    "NO_PROXY"};
    QList<QByteArray> precedenti_;
    QList<bool> presenti_;
};

// Every proxy variable points at a port with no server, yet the request through a redirect still
// succeeds. So the client connects directly and does not use the proxy variables.
TEST_F(LimitiTest, ProxyDellAmbienteIgnorato) {
    const AmbienteProxy ambiente(
        QStringLiteral("http://127.0.0.1:%1").arg(prova::PortaChiusa()).toLatin1());
    ClientHttp client(Profilo{});
    const Risposta r = client.Get(server_.url("/salta/1"));
    EXPECT_TRUE(r.ok) << r.errore.toStdString();
    EXPECT_EQ(r.corpo, "fine");
}

} // namespace
} // namespace tarvolin::net
