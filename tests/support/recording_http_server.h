#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Only the servers' own sources need the whole server header.
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace tarvolin::test {

using CampiModulo = QList<QPair<QByteArray, QByteArray>>;

// One request as it came off the wire.
struct RichiestaRicevuta {
    QByteArray method;
    QByteArray target;   // as on the request line: still percent-encoded, query included
    CampiModulo headers; // in the order received, names as sent
    QByteArray body;

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// An HTTP server on 127.0.0.1, on threads of its own, that logs every request with its headers
// in the order received (httplib itself keeps them sorted by name). Every fake site is built on
// it.
class RecordingHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    RecordingHttpServer();
    ~RecordingHttpServer();
    RecordingHttpServer(const RecordingHttpServer&) = delete;
    RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

    // Routes are matched in the order they were added; add them all before start(). The server
    // neither compresses answers nor applies Range headers: a handler does that itself.
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);

    // Throws std::runtime_error when the port cannot be bound.
    void start(quint16 port = 0);
    void stop();
    int port() const { return port_; }
    QString url(const QString& path) const;
    // For handlers that stall: returns once the server is stopping, or after `most`.
    void waitForStop(std::chrono::milliseconds most);

    QList<RichiestaRicevuta> requests() const;
    void clearRequests();
    // Runs on a server thread for every request, before the handler answers it.
    void onRequest(std::function<void(const RichiestaRicevuta&)> observer);

private:
    class Server;
    Handler recorded(Handler handler);
    void record(const httplib::Request& req);

    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    QList<RichiestaRicevuta> requests_;
    std::function<void(const RichiestaRicevuta&)> observer_;
};

// A port on 127.0.0.1 that nothing listens on.
int PortaChiusa();

} // namespace tarvolin::test
