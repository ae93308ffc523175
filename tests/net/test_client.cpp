/*
 * Tests ClientHttp against two servers. ServerGrezzo keeps the raw request head, so header order
 * and spelling can be compared line by line. The SitoTest site covers form encoding, the redirect
 * limit, how a redirect changes the method and URL, cookies set during a redirect, and Range
 * requests across a redirect. Each case builds a Richiesta or calls Get/Post, runs it, and checks
 * ok, corpo, stato, urlFinale or errore in the Risposta.
 */
#include "net/client.h"

#include "server_grezzo.h"
#include "sito_prova.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace tarvolin::net {
namespace {

using Campi = QList<QPair<QString, QString>>;
using Intestazioni = QList<QPair<QByteArray, QByteArray>>;

// A request with only a URL and form fields. When there are no fields it goes out as a GET, as the
// cases below expect.
Richiesta Modulo(const QString& url, const Campi& campi) {
    Richiesta r;
    r.url = url;
    r.campi = campi;
    return r;
}

// Host is expected second, and the profile's headers follow in their order and spelling. A form
// replaces Content-Type in its place, or appends it when the profile has none. Content-Length,
// Range and Cookie come last. Nothing else is added.
TEST(IntestazioniRichiesta, OrdineEGrafiaDelProfiloSenzaAggiunteDiCurl) {
    const Intestazioni navigatore = {
        {"Accept", "text/html,*/*;q=0.8"},      {"Content-Type", "text/html; charset=ISO-8859-1"},
        {"sec-ch-ua", "\"Chromium\";v=\"94\""}, {"User-Agent", "Mozilla/5.0 (X11)"},
        {"Connection", "keep-alive"},
    };
    const Intestazioni senzaAccept = {{"User-Agent", "UA"}, {"accept-language", "it-IT"}};
    // 1536 × 1024 = 1572864 characters. With "g=" the body is 1572866 bytes, the Content-Length
    // expected below.
    const QString grande(1536 * 1024, QLatin1Char('v'));
    const struct {
        const char* nome;
        Intestazioni profilo;
        Campi campi;
        std::optional<QByteArray> range;
        bool cookie;
        QStringList righe; // "Host" stands for the server's Host line
    } casi[] = {
        {"GET",
         navigatore,
         {},
         std::nullopt,
         false,
         {"GET /p HTTP/1.1", "Host", "Accept: text/html,*/*;q=0.8",
          "Content-Type: text/html; charset=ISO-8859-1", "sec-ch-ua: \"Chromium\";v=\"94\"",
          "User-Agent: Mozilla/5.0 (X11)", "Connection: keep-alive"}},
        {"POST",
         navigatore,
         {{"a", "1"}},
         std::nullopt,
         false,
         {"POST /p HTTP/1.1", "Host", "Accept: text/html,*/*;q=0.8",
          "Content-Type: application/x-www-form-urlencoded", "sec-ch-ua: \"Chromium\";v=\"94\"",
          "User-Agent: Mozilla/5.0 (X11)", "Connection: keep-alive", "Content-Length: 3"}},
        {"GET senza Accept, con Range e Cookie",
         senzaAccept,
         {},
         "bytes=100-",
         true,
         {"GET /p HTTP/1.1", "Host", "User-Agent: UA", "accept-language: it-IT",
          "Range: bytes=100-", "Cookie: s=1"}},
        {"POST senza Content-Type",
         senzaAccept,
         {{"b", "2"}},
         std::nullopt,
         false,
         {"POST /p HTTP/1.1", "Host", "User-Agent: UA", "accept-language: it-IT",
          "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"}},
        {"POST oltre 1 MiB",
         senzaAccept,
         {{"g", grande}},
         std::nullopt,
         false,
         {"POST /p HTTP/1.1", "Host", "User-Agent: UA", "accept-language: it-IT",
          "Content-Type: application/x-www-form-urlencoded", "Content-Length: 1572866"}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // A fresh server per case, so Ricevute holds only this case's request.
        prova::ServerGrezzo server;
        ArchivioCookie archivio;
        if (caso.cookie) {
            // Storing "s=1" for the server's URL makes the client send "Cookie: s=1".
            ASSERT_TRUE(archivio.Aggiungi("s=1", QUrl(server.Url("/"))));
        }
        ClientHttp client(Profilo{caso.profilo, 5000, 15, &archivio, {}});
        Richiesta r = Modulo(server.Url("/p"), caso.campi);
        r.range = caso.range;
        const Risposta risposta = client.Esegui(r);
        EXPECT_TRUE(risposta.ok) << risposta.errore.toStdString();
        EXPECT_EQ(risposta.corpo, "ok");

        const auto ricevute = server.Ricevute();
        ASSERT_EQ(ricevute.size(), 1u);
        QStringList attese = caso.righe;
        // Replaces the "Host" placeholder at index 1 with the real host and port.
        attese.replace(1, "Host: " + QUrl(server.Url("/")).authority());
        // testa has no trailing blank line, so the split ends without an empty entry.
        EXPECT_EQ(QString::fromLatin1(ricevute[0].testa).split("\r\n"), attese);
        if (!caso.campi.isEmpty()) {
            // mid(16) strips "Content-Length: ", so the received body must be exactly as long as
            // the header says.
            EXPECT_EQ(ricevute[0].corpo.size(), caso.righe.last().mid(16).toLongLong());
        }
    }
}

class ClientHttpTest : public prova::SitoTest {};

// Fields must keep their given order. A space becomes %20, reserved characters are
// percent-escaped, non-ASCII text becomes UTF-8 bytes, "~._-" stays as it is, and an empty value
// still gives "name=".
TEST_F(ClientHttpTest, CampiDelModuloInOrdineECodificati) {
    const struct {
        Campi campi;
        QByteArray corpo;
    } casi[] = {
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{{"b", "2"}, {"a", "1"}}, "b=2&a=1"},
        {{{"op", "login"}, {"login", "mario rossi@x.it"}, {"password", "p&s=w+d%;"}},
         "op=login&login=mario%20rossi%40x.it&password=p%26s%3Dw%2Bd%25%3B"},
        {{{"vuoto", ""}, {"città", "è~._-"}}, "vuoto=&citt%C3%A0=%C3%A8~._-"},
    };
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        const Risposta r = client.Post(server_.url("/eco"), caso.campi);
        EXPECT_TRUE(r.ok) << r.errore.toStdString();
        EXPECT_EQ(r.corpo, caso.corpo);
    }
}

TEST_F(ClientHttpTest, RedirectSeguitiFinoAlMassimoDelProfilo) {
    const struct {
        int massimo;
        int salti;
        bool ok;
    } casi[] = {{15, 15, true}, {15, 16, false}, {0, 0, true}, {0, 1, false}, {3, 3, true}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(testing::Message() << caso.massimo << " " << caso.salti);
        Profilo profilo;
        profilo.massimoRedirect = caso.massimo;
        ClientHttp client(profilo);
        const Risposta r = client.Get(server_.url(QStringLiteral("/salta/%1").arg(caso.salti)));
        EXPECT_EQ(r.ok, caso.ok) << r.errore.toStdString();
        if (caso.ok) {
            EXPECT_EQ(r.corpo, "fine");
            EXPECT_EQ(r.urlFinale, server_.url("/salta/0"));
        } else {
            // On failure the client returns the last 302 rather than following it, with an error
            // message.
            EXPECT_EQ(r.stato, 302);
            EXPECT_FALSE(r.errore.isEmpty());
        }
    }
}

// 301, 302 and 303 must resend as GET without the form. 307 and 308 must keep POST and its body. A
// relative Location must resolve against the current path.
TEST_F(ClientHttpTest, MetodoEIndirizzoDopoUnRedirect) {
    const struct {
        QString percorso;
        Campi campi;
        QByteArray corpo;
        QString finale;
    } casi[] = {
        {"/modulo/301", {{"a", "1"}}, "GET ", "/dove"},
        {"/modulo/302", {{"a", "1"}}, "GET ", "/dove"},
        {"/modulo/303", {{"a", "1"}}, "GET ", "/dove"},
        {"/modulo/307", {{"a", "1"}}, "POST a=1", "/dove"},
        {"/modulo/308", {{"a", "1"}}, "POST a=1", "/dove"},
        {"/relativo/a/b", {}, "c", "/relativo/a/c"},
    };
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        const Risposta r = client.Esegui(Modulo(server_.url(caso.percorso), caso.campi));
        EXPECT_TRUE(r.ok) << caso.percorso.toStdString() << r.errore.toStdString();
        EXPECT_EQ(r.corpo, caso.corpo) << caso.percorso.toStdString();
        EXPECT_EQ(r.urlFinale, server_.url(caso.finale));
    }
}

// The cookie from the redirect response must be stored, sent on the next hop, and listed with its
// domain. With no archive in the profile, nothing is sent, so "/leggi" echoes an empty body.
TEST_F(ClientHttpTest, CookieDiUnRedirectInviatoAlPassoSeguente) {
    ArchivioCookie archivio;
    Profilo profilo;
    profilo.cookie = &archivio;
    ClientHttp client(profilo);
    const Risposta r = client.Get(server_.url("/imposta"));
    EXPECT_TRUE(r.ok) << r.errore.toStdString();
    EXPECT_EQ(r.corpo, "sessione=abc");
    EXPECT_EQ(archivio.Righe("127.0.0.1"), QStringList{"sessione=abc; Path=/; Domain=127.0.0.1"});

    ClientHttp senzaArchivio(Profilo{});
    EXPECT_EQ(senzaArchivio.Get(server_.url("/imposta")).corpo, "");
}

// The Range header must be repeated after the redirect. The answer must be 206, and its
// ContentLength must be the size of the slice, not of the whole 1000 bytes.
TEST_F(ClientHttpTest, RangeInviatoAncheDopoUnRedirect) {
    const QByteArray dati = prova::DatiProva();
    const struct {
        const char* percorso;
        QByteArray range;
        QByteArray corpo;
    } casi[] = {
        {"/dati", "bytes=100-199", dati.mid(100, 100)},
        {"/dati", "bytes=990-", dati.mid(990)},
        {"/salto-dati", "bytes=0-9", dati.left(10)},
    };
    ClientHttp client(Profilo{});
    for (const auto& caso : casi) {
        Richiesta r;
        r.url = server_.url(caso.percorso);
        r.range = caso.range;
        const Risposta risposta = client.Esegui(r);
        EXPECT_TRUE(risposta.ok) << risposta.errore.toStdString();
        EXPECT_EQ(risposta.stato, 206) << caso.range.constData();
        EXPECT_EQ(risposta.corpo, caso.corpo) << caso.range.constData();
        EXPECT_EQ(risposta.ContentLength(), caso.corpo.size());
    }
}

} // namespace
} // namespace tarvolin::net
