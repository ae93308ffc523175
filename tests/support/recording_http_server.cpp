#include "support/recording_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvolin::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadTimeoutMs = 5000;
// Long, so that a client whose bandwidth limit pauses reading is not cut off.
constexpr int kWriteTimeoutMs = 60000;
constexpr int kKeepAliveMs = 5000;
constexpr int kPollSliceMs = 50;
constexpr int kRequestsPerConnection = 100;
constexpr size_t kThreads = 32;
constexpr size_t kRecvChunk = 16 * 1024;

// A socket stream that keeps the bytes handed to httplib for the current request, so that its
// headers can be logged in the order they arrived.
class RecordingStream final : public httplib::Stream {
public:
    // stopping refers to Server::stopping, so a stream must not outlive its server.
    RecordingStream(int sock, const std::atomic<bool>& stopping)
        : sock_(sock), stopping_(stopping) {}

    // Bytes still buffered count as readable without polling, because one recv may have pulled in
    // a pipelined second request.
    bool is_readable() const override {
        return pos_ < buffer_.size() || waitFor(POLLIN, kReadTimeoutMs);
    }
    bool is_writable() const override { return waitFor(POLLOUT, kWriteTimeoutMs); }

    // Refills only once the buffer is used up, and returns -1 on timeout, stop, end of stream or
    // error; every byte handed out is also kept in consumed_ for headersOnWire().
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == buffer_.size() && !fill())
            return -1;
        const size_t n = std::min(size, buffer_.size() - pos_);
        std::memcpy(ptr, buffer_.data() + pos_, n);
        consumed_.append(buffer_, pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(POLLOUT, kWriteTimeoutMs))
            return -1;
        // MSG_NOSIGNAL makes a peer that has closed produce an error return instead of SIGPIPE.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(&::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(&::getsockname, ip, port);
    }
    socket_t socket() const override { return sock_; }

    // Between requests the keep-alive timeout applies instead of the read timeout.
    bool waitForRequest() const { return pos_ < buffer_.size() || waitFor(POLLIN, kKeepAliveMs); }
    // Only consumed_ is reset, so bytes of a pipelined request already in buffer_ are kept and
    // land in the next request's log as they are read.
    void startRequest() {
        consumed_.clear();
        recorded_ = false;
    }
    const std::string& consumed() const { return consumed_; }
    bool recorded() const { return recorded_; }
    void setRecorded() { recorded_ = true; }

private:
    // Reads at most kRecvChunk bytes; a closed peer (0) or an error leaves the buffer empty and
    // returns false.
    bool fill() {
        if (!waitFor(POLLIN, kReadTimeoutMs))
            return false;
        buffer_.resize(kRecvChunk);
        const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        pos_ = 0;
        return n > 0;
    }

    // Waits in short slices so that a stopping server never waits out a whole timeout.
    bool waitFor(short events, int timeoutMs) const {
        // A 5000 ms timeout is up to 100 polls of 50 ms; a poll error returns false at once.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!stopping_ && Clock::now() < deadline) {
            pollfd p{sock_, events, 0};
            const int ready = ::poll(&p, 1, kPollSliceMs);
            if (ready != 0)
                return ready > 0;
        }
        return false;
    }

    // Handles IPv4 only; when either call fails, ip and port keep their old values.
    template <typename Fn> void address(Fn fn, std::string& ip, int& port) const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        if (fn(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text) != nullptr) {
            ip = text;
            port = ntohs(addr.sin_port);
        }
    }

    int sock_;
    const std::atomic<bool>& stopping_;
    std::string buffer_;
    size_t pos_ = 0;
    std::string consumed_;
    bool recorded_ = false;
};

// The connection being served on this thread; handlers run inside it.
thread_local RecordingStream* tCurrent = nullptr;

// Sets tCurrent for the lifetime of one connection and clears it afterwards, so later work on the
// same pool thread never sees a destroyed stream.
class CurrentStream {
public:
    explicit CurrentStream(RecordingStream* stream) { tCurrent = stream; }
    ~CurrentStream() { tCurrent = nullptr; }
    CurrentStream(const CurrentStream&) = delete;
    CurrentStream& operator=(const CurrentStream&) = delete;
};

// Strips spaces and tabs in front, and also '\r' at the end: " text/html\r" gives "text/html"; a
// blank text gives an empty one.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Skips the request line, stops at the blank line and splits each line at its first colon, keeping
// repeated names as separate entries; "GET / HTTP/1.1\r\nHost: a\r\n\r\n" gives {("Host","a")}.
// Lines without a colon are dropped.
CampiModulo headersOnWire(const std::string& raw) {
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    CampiModulo headers;
    size_t start = head.find('\n');
    while (start != std::string::npos) {
        const size_t end = head.find('\n', start + 1);
        const std::string line = head.substr(start + 1, end - start - 1);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            headers.append({QByteArray::fromStdString(line.substr(0, colon)),
                            QByteArray::fromStdString(trimmed(line.substr(colon + 1)))});
        start = end;
    }
    return headers;
}

QByteArray fromStd(const std::string& text) {
    return QByteArray::fromStdString(text);
}

} // namespace

// A linear search, so the first of several headers with that name wins.
QByteArray RichiestaRicevuta::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

class RecordingHttpServer::Server final : public httplib::Server {
public:
    std::atomic<bool> stopping{false};
    std::atomic<bool> listenReturned{false};

private:
    // Serves up to kRequestsPerConnection requests on one connection, telling httplib on the last
    // one that it is the last; the inner block ends the stream and tCurrent before the socket is
    // shut down and closed.
    bool process_and_close_socket(socket_t sock) override {
        {
            RecordingStream stream(sock, stopping);
            CurrentStream current(&stream);
            for (int served = 0; served < kRequestsPerConnection && stream.waitForRequest();
                 ++served) {
                stream.startRequest();
                bool closed = false;
                const bool last = served + 1 == kRequestsPerConnection;
                // Stops on a failed request or when httplib has decided to close the connection.
                if (!process_request(stream, last, closed, prepare) || closed)
                    break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    // Handlers answer ranges themselves, and bodies go out exactly as the fake stores them.
    static void prepare(httplib::Request& req) {
        // Clearing the ranges keeps httplib from cutting the body itself, and dropping
        // Accept-Encoding keeps it from compressing the body.
        req.ranges.clear();
        req.headers.erase("Accept-Encoding");
    }
};

RecordingHttpServer::RecordingHttpServer() : server_(std::make_unique<Server>()) {
    // Matches the loop limit in process_and_close_socket.
    server_->set_keep_alive_max_count(kRequestsPerConnection);
    // Headers and body go out in separate writes: without this a client waits out a delayed ACK.
    server_->set_tcp_nodelay(true);
    // new_task_queue wants a raw pointer, hence release(); each server gets a pool of kThreads.
    server_->new_task_queue = [] {
        return std::make_unique<httplib::ThreadPool>(kThreads).release();
    };
    // Requests that reached no handler (404, or refused by httplib itself) are logged here.
    server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
        // A request the wrapped handler already logged is skipped, so nothing is recorded twice.
        if (tCurrent != nullptr && !tCurrent->recorded())
            record(req);
    });
}

RecordingHttpServer::~RecordingHttpServer() {
    stop();
}

RecordingHttpServer::Handler RecordingHttpServer::recorded(Handler handler) {
    return
        [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            // Logging first makes the observer run before the handler answers.
            record(req);
            handler(req, res);
        };
}

void RecordingHttpServer::get(const std::string& pattern, Handler handler) {
    server_->Get(pattern, recorded(std::move(handler)));
}

void RecordingHttpServer::post(const std::string& pattern, Handler handler) {
    server_->Post(pattern, recorded(std::move(handler)));
}

void RecordingHttpServer::start(quint16 port) {
    // Port 0 lets the system pick a free port; a failed bind of a given port becomes -1, so both
    // failure paths reach the throw.
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                      : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Lets the wait below end even when listen_after_bind() returns without ever running.
        server_->listenReturned = true;
    });
    // httplib ignores stop() until its accept loop runs.
    while (!server_->is_running() && !server_->listenReturned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecordingHttpServer::stop() {
    // Does nothing when the server never started or has already been stopped.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Wakes waitForStop() callers; the stopping flag then makes every stream's waitFor() give up
    // within one poll slice.
    stopping_.notify_all();
    server_->stopping = true;
    server_->stop();
    thread_.join();
}

QString RecordingHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void RecordingHttpServer::waitForStop(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if stop() has already run and survives spurious wakeups.
    stopping_.wait_for(lock, most, [this] { return stopped_; });
}

void RecordingHttpServer::record(const httplib::Request& req) {
    RichiestaRicevuta request;
    request.method = fromStd(req.method);
    request.target = fromStd(req.target);
    request.body = fromStd(req.body);
    // Wire-order headers exist only on a server connection thread.
    if (tCurrent != nullptr) {
        request.headers = headersOnWire(tCurrent->consumed());
        tCurrent->setRecorded();
    }
    // The observer is copied under the lock and called outside it, so it may call requests()
    // without deadlocking on the non-recursive mutex.
    std::function<void(const RichiestaRicevuta&)> observer;
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        observer = observer_;
    }
    if (observer)
        observer(request);
}

QList<RichiestaRicevuta> RecordingHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void RecordingHttpServer::onRequest(std::function<void(const RichiestaRicevuta&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

int PortaChiusa() {
    // Binding to port 0 makes the kernel pick a free loopback port; the socket is closed without
    // listening, and the port is read back afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!bound)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(addr.sin_port);
}

} // namespace tarvolin::test
