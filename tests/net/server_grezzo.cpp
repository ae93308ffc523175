#include "server_grezzo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace tarvolin::net::prova {

namespace {

// Owns one descriptor and closes it on destruction when it is non-negative. Copying is deleted, so
// the close happens only once.
class Descrittore {
public:
    explicit Descrittore(int fd) : fd_(fd) {}
    ~Descrittore() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descrittore(const Descrittore&) = delete;
    Descrittore& operator=(const Descrittore&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Binds a TCP socket to 127.0.0.1 on a free port; returns the socket and sets `porta`.
int SocketLocale(int& porta) {
    // sin_port stays zero from the value-initialisation, so bind picks a free port and getsockname
    // reads the chosen one back into indirizzo.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lunghezza = sizeof(indirizzo);
    // A failure of socket, bind or getsockname throws instead of returning a descriptor.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof(indirizzo)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0)
        throw std::runtime_error("socket di prova");
    porta = ntohs(indirizzo.sin_port);
    return fd;
}

// Returns true only when poll reports the descriptor ready within `ms`. A timeout (0) and a poll
// error (-1) both give false.
bool Leggibile(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

ServerGrezzo::ServerGrezzo() {
    ascolto_ = SocketLocale(porta_);
    ::listen(ascolto_, 8);
    // The thread starts last, so ascolto_ and porta_ are already set when Servi reads them.
    thread_ = std::thread([this] { Servi(); });
}

ServerGrezzo::~ServerGrezzo() {
    // fine_ is atomic. Servi sees it at its next check, after at most one 20 ms poll, so join
    // returns promptly.
    fine_ = true;
    thread_.join();
    ::close(ascolto_);
}

QString ServerGrezzo::Url(const QString& percorso) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(porta_).arg(percorso);
}

std::vector<ServerGrezzo::Ricevuta> ServerGrezzo::Ricevute() const {
    std::lock_guard lock(mutex_);
    return ricevute_;
}

void ServerGrezzo::Servi() {
    while (!fine_) {
        // The short timeout keeps the loop from blocking in accept, so it goes back to check
        // fine_.
        if (!Leggibile(ascolto_, 20))
            continue;
        // The Descrittore closes the connection when Rispondi returns, including on its early
        // returns.
        const Descrittore connessione(::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC));
        if (connessione.get() >= 0)
            Rispondi(connessione.get());
    }
}

void ServerGrezzo::Rispondi(int connessione) {
    QByteArray dati;
    qsizetype fineTesta = -1;
    // attesi stays -1 until the blank line after the headers is seen, so the loop keeps reading
    // however much has arrived.
    qsizetype attesi = -1;
    char buffer[65536];
    while (attesi < 0 || dati.size() < attesi) {
        // Two seconds of silence or a closed peer abandons the request, and nothing is recorded.
        if (!Leggibile(connessione, 2000))
            return;
        const ssize_t n = ::recv(connessione, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        dati.append(buffer, n);
        // The search for the end of the headers runs only until it succeeds. After that, only the
        // byte count decides.
        if (fineTesta < 0 && (fineTesta = dati.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray testa = dati.left(fineTesta).toLower();
            const qsizetype cl = testa.indexOf("\r\ncontent-length:");
            // The head is lowercased so any spelling of the header name matches. Searching with
            // the leading "\r\n" keeps the request line from matching. 17 is the length of
            // "\r\ncontent-length:". For "...\r\nContent-Length: 3\r\n..." the text up to the next
            // '\r' is " 3", which trims to 3. A missing header means a body of 0.
            const qint64 lunghezza = cl < 0
                                         ? 0
                                         : testa.mid(cl + 17, testa.indexOf('\r', cl + 2) - cl - 17)
                                               .trimmed()
                                               .toLongLong();
            // For example, headers ending at offset 100 with a length of 3 give 100 + 4 + 3 = 107
            // bytes expected in total.
            attesi = fineTesta + 4 + lunghezza;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // testa excludes the blank line. corpo is everything received after it.
        ricevute_.push_back({dati.left(fineTesta), dati.mid(fineTesta + 4)});
    }
    // sizeof - 1 drops the string's terminating NUL. MSG_NOSIGNAL stops a peer that has already
    // closed from raising SIGPIPE.
    static const char kRisposta[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)::send(connessione, kRisposta, sizeof(kRisposta) - 1, MSG_NOSIGNAL);
}

} // namespace tarvolin::net::prova
