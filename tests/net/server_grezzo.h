#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvolin::net::prova {

// Records each request exactly as it arrived and answers "ok", with no limit on what it reads:
// cpp-httplib refuses a form body over 8 KiB before any handler sees it.
class ServerGrezzo {
public:
    struct Ricevuta {
        QByteArray testa; // request line and headers, without the blank line
        QByteArray corpo;
    };
    ServerGrezzo();
    ~ServerGrezzo();
    ServerGrezzo(const ServerGrezzo&) = delete;
    ServerGrezzo& operator=(const ServerGrezzo&) = delete;

    QString Url(const QString& percorso) const;
    std::vector<Ricevuta> Ricevute() const;

private:
    void Servi();
    void Rispondi(int connessione);

    int ascolto_ = -1;
    int porta_ = 0;
    std::atomic<bool> fine_{false};
    mutable std::mutex mutex_;
    std::vector<Ricevuta> ricevute_;
    std::thread thread_;
};

} // namespace tarvolin::net::prova
