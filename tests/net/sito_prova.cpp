/*
 * Registers the routes of a test web site on a RecordingHttpServer. RegistraSito adds three groups
 * of routes: redirects and cookies, bodies of set or generated size, and routes that stall.
 * SitoTest calls it before start(). Numeric path segments captured by the route patterns become
 * counts, status codes or sizes through Numero. DatiProva is the fixed payload that "/dati" serves
 * whole or as a byte range. The stalling handlers block in waitForStop, so they finish either
 * after their wait or when the server stops.
 */
#include "sito_prova.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace tarvolin::net::prova {

namespace {

using httplib::DataSink;
using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// Generated bodies are written at most 64 KiB per provider call.
constexpr size_t kPezzo = 64 * 1024;

// The first capture group of the route's pattern. Every pattern passed here captures only digits.
size_t Numero(const Request& req) {
    return std::stoul(req.matches[1].str());
}

// The first and last byte a "bytes=A-B" or "bytes=A-" header asks of `totale`; the whole body
// for anything else.
std::pair<qsizetype, qsizetype> Intervallo(const std::string& range, qsizetype totale) {
    // Defaults: start at 0, and an end of -1 that stays below the start when the header gives
    // none.
    long long da = 0;
    long long a = -1;
    // An absent or malformed header makes sscanf return less than 1, and a start past the end does
    // too; either serves the whole body. For a total of 1000, "bytes=100-199" gives {100, 199}.
    if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &da, &a) < 1 || da >= totale)
        return {0, totale - 1};
    // An open or too-large end is clamped to the last byte. For example, "bytes=990-" leaves a at
    // -1 and gives {990, 999}.
    return {da, a < da || a >= totale ? totale - 1 : a};
}

// The caller chooses the status, so one helper serves 301 through 308.
void Redirect(Response& res, int stato, const std::string& verso) {
    res.status = stato;
    res.set_header("Location", verso);
}

// The value of cookie `nome` in the request's Cookie header, or "".
std::string ValoreCookie(const Request& req, const std::string& nome) {
    // Prefixing "; " lets the first cookie match like the later ones, and stops a name from
    // matching the tail of a longer one. With Cookie "a=1; t3=4", "; t3=" is found and the value
    // runs to the end, since no ';' follows it.
    const std::string intestazione = "; " + req.get_header_value("Cookie");
    const std::string cerca = "; " + nome + "=";
    const size_t inizio = intestazione.find(cerca);
    if (inizio == std::string::npos)
        return {};
    const size_t valore = inizio + cerca.size();
    return intestazione.substr(valore, intestazione.find(';', valore) - valore);
}

void RotteRedirectECookie(test::RecordingHttpServer& s) {
    // "/salta/n" chains n redirects down to "/salta/0", which answers "fine".
    s.get(R"(/salta/(\d+))", [](const Request& req, Response& res) {
        const size_t n = Numero(req);
        if (n == 0)
            res.set_content("fine", "text/plain");
        else
            Redirect(res, 302, "/salta/" + std::to_string(n - 1));
    });
    s.get("/imposta", [](const Request&, Response& res) {
        // The cookie is set on the redirect response itself. "/leggi" echoes the Cookie header it
        // receives, which shows whether the client sent the cookie on the next hop.
        res.set_header("Set-Cookie", "sessione=abc; Path=/");
        Redirect(res, 302, "/leggi");
    });
    s.get("/leggi", [](const Request& req, Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    // The path gives the redirect status, so one route covers 301, 302, 303, 307 and 308.
    s.post(R"(/modulo/(\d+))",
           [](const Request& req, Response& res) { Redirect(res, int(Numero(req)), "/dove"); });
    const auto dove = [](const Request& req, Response& res) {
        // Echoing the method and the body shows whether a redirect turned POST into GET and
        // dropped the form.
        res.set_content(req.method + " " + req.body, "text/plain");
    };
    s.get("/dove", dove);
    s.post("/dove", dove);
    // The relative Location "c" resolves against "/relativo/a/b" to "/relativo/a/c".
    s.get("/relativo/a/b", [](const Request&, Response& res) { Redirect(res, 302, "c"); });
    s.get("/relativo/a/c",
          [](const Request&, Response& res) { res.set_content("c", "text/plain"); });
    s.post("/eco",
           [](const Request& req, Response& res) { res.set_content(req.body, "text/plain"); });
    // Each "/contatore/<n>" keeps its own cookie "t<n>". It answers the current count and sets
    // count + 1. With no cookie the count is 0.
    s.get(R"(/contatore/(\d+))", [](const Request& req, Response& res) {
        const std::string nome = "t" + req.matches[1].str();
        const std::string valore = ValoreCookie(req, nome);
        const int n = valore.empty() ? 0 : std::stoi(valore);
        res.set_header("Set-Cookie", nome + "=" + std::to_string(n + 1) + "; Path=/");
        res.set_content(std::to_string(n), "text/plain");
    });
}

void Corpi(test::RecordingHttpServer& s) {
    s.get("/dati", [](const Request& req, Response& res) {
        const QByteArray dati = DatiProva();
        const auto [da, a] = Intervallo(req.get_header_value("Range"), dati.size());
        // A partial answer is marked only when the range is not the whole body. For example,
        // 100-199 gives status 206 and "bytes 100-199/1000".
        if (da > 0 || a < dati.size() - 1) {
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(da) + "-" +
                                                std::to_string(a) + "/" +
                                                std::to_string(dati.size()));
        }
        // The body is served from the range start, a - da + 1 bytes long: 100 bytes for 100-199.
        res.set_content(dati.constData() + da, size_t(a - da + 1), "application/octet-stream");
    });
    s.get("/salto-dati", [](const Request&, Response& res) { Redirect(res, 302, "/dati"); });
    s.get(R"(/grande/(\d+))", [](const Request& req, Response& res) {
        // Content-Length is the size in the path. The provider is called again for each remaining
        // length and writes up to kPezzo bytes of 'x' each time.
        res.set_content_provider(Numero(req), "application/octet-stream",
                                 [](size_t, size_t lunghezza, DataSink& sink) {
                                     const std::string pezzo(std::min(lunghezza, kPezzo), 'x');
                                     return sink.write(pezzo.data(), pezzo.size());
                                 });
    });
    s.get("/salto-grande",
          [](const Request&, Response& res) { Redirect(res, 302, "/grande/10485760"); });
    s.get(R"(/a-pezzi/(\d+))", [](const Request& req, Response& res) {
        const size_t totale = Numero(req);
        // Chunked, so no length is announced. The provider ends the stream once `inviati` reaches
        // the size in the path.
        res.set_chunked_content_provider(
            "application/octet-stream", [totale](size_t inviati, DataSink& sink) {
                if (inviati >= totale) {
                    sink.done();
                    return true;
                }
                const std::string pezzo(std::min(totale - inviati, kPezzo), 'x');
                return sink.write(pezzo.data(), pezzo.size());
            });
    });
    s.get(R"(/errore/(\d+))", [](const Request& req, Response& res) {
        // Sends any status from the path with a custom header and an HTML body, so tests can check
        // how error pages are handled.
        res.status = int(Numero(req));
        res.set_header("X-Motivo", "prova");
        res.set_content("pagina mancante", "text/html");
    });
}

void Stalli(test::RecordingHttpServer& s) {
    // Sends no headers for up to 5 s, or until the server stops.
    s.get("/stallo-inizio", [&s](const Request&, Response& res) {
        s.waitForStop(5s);
        res.set_content("tardi", "text/plain");
    });
    s.get("/stallo-corpo", [&s](const Request&, Response& res) {
        // The announced length is 200. The first call sends 100 bytes at once. The next call, with
        // inviati > 0, stalls before the rest.
        res.set_content_provider(200, "application/octet-stream",
                                 [&s](size_t inviati, size_t, DataSink& sink) {
                                     if (inviati > 0)
                                         s.waitForStop(5s);
                                     return sink.write(std::string(100, 'x').data(), 100);
                                 });
    });
    s.get("/lento", [](const Request&, Response& res) {
        // Sends 10 bytes, one every 100 ms. The whole transfer takes about a second, but no gap is
        // longer than about 100 ms.
        res.set_chunked_content_provider("text/plain", [](size_t inviati, DataSink& sink) {
            if (inviati >= 10) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            return sink.write("x", 1);
        });
    });
}

} // namespace

void RegistraSito(test::RecordingHttpServer& server) {
    RotteRedirectECookie(server);
    Corpi(server);
    Stalli(server);
}

QByteArray DatiProva() {
    QByteArray dati(1000, '\0');
    for (qsizetype i = 0; i < dati.size(); ++i)
        dati[i] = char('a' + (i * 7 + i / 26) % 26);
    return dati;
}

} // namespace tarvolin::net::prova
