/*
 * Runs an in-process HTTP server that imitates a file-hosting site for tests. It serves a login
 * form, per-file download pages, a form that hands out one-time direct links and a ranged file
 * download, plus routes that serve oversized pages, unmarked pages and odd cookies. Mutable data
 * lives in State behind mutex_, shared by the test-facing setters and the route handlers; the
 * handlers also log each login post, download post and file request for the test to read back. A
 * normal flow goes: login page issues a rand, the login POST spends it and sets the xfss session
 * cookie, the file page issues another rand, the download POST spends that one and mints a token,
 * and /d/<token>/<name> streams the bytes. Generated files are computed on demand from a
 * position-dependent pattern, so large downloads need no stored content.
 */
#include "support/fake_host_site.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace tarvolin::test {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound on each block requested from a source while streaming; a 1 MiB range is sent as 16
// calls of 64 KiB.
constexpr size_t kSendChunk = 64 * 1024;
constexpr const char* kHtml = "text/html; charset=UTF-8";

// Strips leading spaces and tabs, and trailing spaces, tabs and carriage returns, so "  a=b\r"
// becomes "a=b"; an all-blank string gives an empty result.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

QByteArray fromStd(const std::string& text) {
    return QByteArray::fromStdString(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Files and forms

namespace {

// One 64-bit mix per 8 bytes: cheap enough for a GiB, and no short period, so a download that
// resumes at the wrong offset cannot match by accident.
quint64 patternWord(quint64 index) {
    // Adds a fixed offset, then alternates xor-shift and multiply steps so neighbouring indices
    // give unrelated words; the result depends only on index, which lets any byte be recomputed
    // from its offset alone.
    quint64 x = index + 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace

// Builds a file with no stored content: a generatedSize of zero or more switches size() and
// bytes() over to the synthetic pattern.
FileOspitato FileOspitato::generated(QByteArray id, QByteArray name, qint64 size) {
    FileOspitato file;
    file.id = std::move(id);
    file.name = std::move(name);
    file.generatedSize = size;
    return file;
}

qint64 FileOspitato::size() const {
    // A negative generatedSize marks a file backed by content; any other value is the declared
    // length, whatever content holds.
    return generatedSize >= 0 ? generatedSize : content.size();
}

// Returns up to length bytes from offset. For a generated file the length is clipped to what
// remains: offset 90 with length 64 on a 100-byte file yields 10 bytes, and a negative remainder
// becomes an empty array in patternBytes.
QByteArray FileOspitato::bytes(qint64 offset, qint64 length) const {
    if (generatedSize < 0)
        return content.mid(offset, length);
    return FakeHostSite::patternBytes(offset, std::min(length, generatedSize - offset));
}

// Byte k of the stream is byte (k mod 8) of patternWord(k / 8), least significant first. Starting
// mid-word, e.g. at offset 13, the first pass uses word 1 from shift 5 and writes three bytes
// before moving to word 2, so any slice equals the same span cut from one long stream.
QByteArray FakeHostSite::patternBytes(qint64 offset, qint64 length) {
    // Negative lengths give an empty array.
    QByteArray bytes(std::max<qint64>(length, 0), Qt::Uninitialized);
    char* out = bytes.data();
    for (qint64 i = 0; i < bytes.size();) {
        const auto at = static_cast<quint64>(offset + i);
        const quint64 word = patternWord(at / 8);
        for (quint64 shift = at % 8; shift < 8 && i < bytes.size(); ++shift, ++i)
            out[i] = static_cast<char>(word >> (8 * shift));
    }
    return bytes;
}

// Decodes a URL-encoded form body into ordered name/value pairs, keeping repeated names in order.
// '+' becomes a space before percent-decoding, so "a+b%2B" decodes to "a b+". A pair without '='
// gets an empty value, and empty pieces from "&&" or a trailing '&' are skipped.
CampiModulo FakeHostSite::parseForm(const QByteArray& body) {
    CampiModulo fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray text) {
            return QByteArray::fromPercentEncoding(text.replace('+', ' '));
        };
        fields.append({decode(pair.left(equals < 0 ? pair.size() : equals)),
                       equals < 0 ? QByteArray() : decode(pair.mid(equals + 1))});
    }
    return fields;
}

// ---------------------------------------------------------------------------------------------
// Pages

namespace {

// The single line repeated to fill huge pages; its length is the period of streamHugePage's
// output.
const std::string kFillerLine =
    "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.</p>\n";

// Returns the first value for name when a name repeats, or nullopt when the name is absent, which
// differs from a present but empty value.
std::optional<QByteArray> field(const CampiModulo& fields, const QByteArray& name) {
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Escapes the four characters that would break element text or a double-quoted attribute; single
// quotes pass through unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Wraps content in the site frame; loggedIn picks the account/logout links or the sign-up/login
// links. The title is escaped but content is inserted raw, so callers escape names themselves.
std::string layout(const std::string& title, bool loggedIn, const std::string& content) {
    const std::string menu = loggedIn ? "<a href=\"/?op=my_account\">My Account</a> | "
                                        "<a href=\"/?op=logout\">Logout</a>"
                                      : "<a href=\"/?op=registration\"><b>Sign Up</b></a> | "
                                        "<a href=\"/login.html\">Login</a>";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>" + escapeHtml(title) +
           "</title></head>\n<body>\n<div id=\"top\"><a href=\"/\">Easybytez</a> " + menu +
           "</div>\n<div id=\"content\">\n" + content + "\n</div>\n</body></html>\n";
}

// A page with none of the frame or menu links, used for the no-marker variants.
std::string bareHtml(const std::string& content) {
    return "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n" + content +
           "\n</body></html>\n";
}

// Name and value are inserted unescaped; callers pass fixed names, rands and file ids.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">\n";
}

// The form posts to root + "/", which loginForm handles; its rand must be one from issueRand that
// no earlier post has spent.
std::string loginFormHtml(const std::string& root, const std::string& rand) {
    return "<h2>Login</h2>\n<form method=\"POST\" action=\"" + root + "/\" name=\"FL\">\n" +
           hidden("op", "login") + hidden("redirect", "") + hidden("rand", rand) +
           "Username: <input type=\"text\" name=\"login\">\n"
           "Password: <input type=\"password\" name=\"password\">\n"
           "<input type=\"submit\" value=\"Login\">\n</form>";
}

// The hidden fields are the ones downloadForm checks: op=download2, the file id and a live rand. A
// password input appears only when the file has a download password.
std::string downloadFormHtml(const FileOspitato& file, const std::string& rand) {
    std::string form = "<h2>Download File <span>" + escapeHtml(file.name.toStdString()) +
                       "</span></h2>\n<p>Size: " + std::to_string(file.size()) +
                       " bytes</p>\n<form name=\"F1\" method=\"POST\" action=\"\">\n" +
                       hidden("op", "download2") + hidden("id", file.id.toStdString()) +
                       hidden("rand", rand) + hidden("referer", "") + hidden("method_free", "") +
                       hidden("method_premium", "1") + hidden("down_direct", "1");
    if (!file.downloadPassword.isEmpty())
        form += "Password: <input type=\"password\" name=\"password\">\n";
    return form + "<input type=\"submit\" value=\"Create Download Link\">\n</form>";
}

// The sentence and nested spans form the markup around the direct link; the MarkerWithoutHref
// answer repeats the same text with no link inside.
std::string directLinkHtml(const std::string& url, const std::string& name) {
    return "<span>This direct link will be available for your IP next 8 hours<br><span><a "
           "href=\"" +
           url + "\">" + escapeHtml(name) + "</a></span></span>";
}

// Fixed error fragments shared by several pages, so routes reporting the same condition emit
// identical text.
const char* const kNotAvailable = "<h1>File not available</h1>\n<p>The file was removed.</p>";
const char* const kNotFound = "<h2>File Not Found</h2>\n<p>The file expired.</p>";
const char* const kLimit = "<div class=\"err\">You have reached the download-limit: 20000 Mb "
                           "for last 1 days</div>";
const char* const kIncorrectLogin = "<div class=\"err\">Incorrect Login or Password</div>";
const char* const kWrongPassword = "<div class=\"err\">Wrong password</div>";

// Sends length bytes through a content provider that asks source for at most kSendChunk bytes from
// the current offset per call, so large bodies are never built whole. A zero or negative length is
// sent as an empty body instead. The provider hands sink.write's result back to the server as its
// outcome.
void streamBytes(httplib::Response& res, qint64 length, const char* type,
                 std::function<QByteArray(qint64, qint64)> source) {
    if (length <= 0) {
        res.set_content(std::string(), type);
        return;
    }
    res.set_content_provider(
        static_cast<size_t>(length), type,
        [source = std::move(source)](size_t offset, size_t left, httplib::DataSink& sink) {
            const QByteArray block = source(static_cast<qint64>(offset),
                                            static_cast<qint64>(std::min(left, kSendChunk)));
            return sink.write(block.constData(), static_cast<size_t>(block.size()));
        });
}

// Streams kHugePageBytes of filler HTML without holding it in memory. Each block starts at offset
// modulo the line length, so consecutive blocks join seamlessly. The reserve leaves room for one
// extra line because the loop can overshoot by up to a line before truncate cuts it back.
void streamHugePage(httplib::Response& res) {
    streamBytes(res, FakeHostSite::kHugePageBytes, kHtml, [](qint64 offset, qint64 length) {
        QByteArray block;
        block.reserve(length + static_cast<qint64>(kFillerLine.size()));
        auto at = static_cast<size_t>(offset) % kFillerLine.size();
        while (block.size() < length) {
            block.append(kFillerLine.data() + at, static_cast<qsizetype>(kFillerLine.size() - at));
            at = 0;
        }
        block.truncate(length);
        return block;
    });
}

// Formats a time in UTC as "Wdy, DD-Mon-YYYY HH:MM:SS GMT", using fixed English names so the
// output does not depend on locale.
std::string netscapeDate(std::time_t when) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

// Builds a well-formed cookie carrying both Max-Age and an Expires date kCookieMaxAge seconds from
// now.
std::string cookieLine(const std::string& name, const std::string& value, bool httpOnly) {
    const std::time_t expires = std::time(nullptr) + FakeHostSite::kCookieMaxAge;
    return name + "=" + value + "; Path=/; Domain=" + FakeHostSite::kCookieDomain +
           (httpOnly ? "; HttpOnly" : "") +
           "; Max-Age=" + std::to_string(FakeHostSite::kCookieMaxAge) +
           "; Expires=" + netscapeDate(expires);
}

// Same cookie shape, but the Expires value is not a valid date and there is no Max-Age; used by
// the MalformedExpires login mode and by /hostile/badexpires.
std::string malformedExpiresLine(const std::string& name, const std::string& value) {
    return name + "=" + value + "; Path=/; Domain=" + FakeHostSite::kCookieDomain +
           "; HttpOnly; Expires=Someday, 99-Foo-20X9 25:61:99 GMT";
}

// A cookie whose value is kBigCookieBytes copies of 'A'.
std::string bigCookieLine() {
    return "pad=" + std::string(FakeHostSite::kBigCookieBytes, 'A') +
           "; Path=/; Domain=" + FakeHostSite::kCookieDomain;
}

// Scans every Cookie header and every semicolon-separated pair, returning the value of the first
// pair named exactly name. The '=' is part of the prefix, so "xfss2=x" does not match "xfss".
// Returns empty when the name is absent.
std::string cookieValue(const httplib::Request& req, const std::string& name) {
    for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
        const std::string line = req.get_header_value("Cookie", i);
        size_t start = 0;
        // The <= bound still examines the empty segment after a trailing ';'; end + 1 then passes
        // the size and ends the loop.
        while (start <= line.size()) {
            const size_t end = std::min(line.find(';', start), line.size());
            const std::string pair = trimmed(line.substr(start, end - start));
            if (pair.rfind(name + "=", 0) == 0)
                return pair.substr(name.size() + 1);
            start = end + 1;
        }
    }
    return {};
}

// Inclusive byte offsets, as in a Content-Range header.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
};

// A single range "bytes=a-b", "bytes=a-" or "bytes=-n"; nothing for anything else or for a
// range that misses the file.
std::optional<ByteRange> parseRange(const std::string& value, qint64 size) {
    // On a 100-byte file, "bytes=10-19" gives 10..19, "bytes=90-" gives 90..99, "bytes=10-500"
    // clamps to 10..99, "bytes=-30" gives 70..99 and "bytes=-500" gives 0..99. "bytes=100-",
    // "bytes=20-10", "bytes=-0" and lists such as "bytes=0-1,5-6" give nothing.
    static const std::string prefix = "bytes=";
    if (value.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string intervallo = value.substr(prefix.size());
    const size_t dash = intervallo.find('-');
    // Accepts only plain decimal digits, at most 18 of them, so stoll cannot overflow; signs,
    // spaces and empty strings are rejected.
    const auto number = [](const std::string& digits) -> std::optional<qint64> {
        if (digits.empty() || digits.size() > 18 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(digits);
    };
    if (dash == std::string::npos)
        return std::nullopt;
    const auto from = number(intervallo.substr(0, dash));
    const std::string tail = intervallo.substr(dash + 1);
    const auto to = number(tail);
    // With no start the range is a suffix of the last n bytes; n of zero, or an empty file, cannot
    // be satisfied.
    if (!from) {
        if (!to || *to == 0 || size == 0)
            return std::nullopt;
        return ByteRange{std::max<qint64>(0, size - *to), size - 1};
    }
    // An end that is present but not numeric, a start at or past the file size, or an end before
    // the start rejects the range; on an empty file every start-based range fails here.
    if ((!tail.empty() && !to) || *from >= size || (to && *to < *from))
        return std::nullopt;
    return ByteRange{*from, to ? std::min(*to, size - 1) : size - 1};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FakeHostSite

struct FakeHostSite::State {
    // Read and written under mutex_ by both the test-facing setters and the route handlers.
    std::map<std::string, std::string> accounts; // e-mail -> password
    // E-mails whose file pages show the download-limit message and whose download posts are
    // refused.
    std::set<std::string> limited;
    std::map<std::string, std::string> sessions; // xfss -> e-mail
    // Outstanding form rands; a post that spends one erases it, so each rand works at most once.
    std::set<std::string> rands;
    std::map<std::string, QByteArray> tokens; // direct-link token -> file id
    std::map<QByteArray, FileOspitato> files;
    // Which variant loginPage serves.
    LoginPage loginPage = LoginPage::Normal;
    // Which cookies loginForm sets on a successful login.
    LoginCookies loginCookies = LoginCookies::Normal;
    QList<ModuloRicevuto> logins;
    QList<ModuloRicevuto> forms;
    QList<RichiestaDownload> downloads;
    // Seeded from random_device, so sessions, rands and tokens differ between runs.
    std::mt19937_64 random{std::random_device{}()};
};

// Seeds the default account and registers every route before starting the server on port.
FakeHostSite::FakeHostSite(quint16 port) : state_(std::make_unique<State>()) {
    state_->accounts[kEmail] = kPassword;
    addRoutes();
    server_.start(port);
}

// Stops the server in the destructor body, before any member is destroyed.
FakeHostSite::~FakeHostSite() {
    server_.stop();
}

QString FakeHostSite::radice() const {
    return QString::fromStdString(root());
}

// Base URL built from kHost and the port the server reports; form actions and direct links embed
// it.
std::string FakeHostSite::root() const {
    return std::string("http://") + kHost + ":" + std::to_string(server_.port());
}

// Public file-page URL, root + "/" + id, which filePage's route matches only for ids of letters
// and digits.
QString FakeHostSite::link(const QByteArray& id) const {
    return radice() + "/" + QString::fromUtf8(id);
}

// Replaces all accounts with one; sessions of removed accounts stop counting because sessionEmail
// also checks accounts.
void FakeHostSite::setAccount(const QByteArray& email, const QByteArray& password) {
    std::lock_guard lock(mutex_);
    state_->accounts.clear();
    state_->accounts[email.toStdString()] = password.toStdString();
}

void FakeHostSite::addAccount(const QByteArray& email, const QByteArray& password) {
    std::lock_guard lock(mutex_);
    state_->accounts[email.toStdString()] = password.toStdString();
}

void FakeHostSite::setLimitReached(const QByteArray& email, bool reached) {
    std::lock_guard lock(mutex_);
    if (reached)
        state_->limited.insert(email.toStdString());
    else
        state_->limited.erase(email.toStdString());
}

// Drops every session so later requests look logged out, while the accounts stay.
void FakeHostSite::forgetSessions() {
    std::lock_guard lock(mutex_);
    state_->sessions.clear();
}

// Stores a copy keyed by id, replacing any file with the same id.
void FakeHostSite::addFile(const FileOspitato& file) {
    std::lock_guard lock(mutex_);
    state_->files[file.id] = file;
}

void FakeHostSite::removeFile(const QByteArray& id) {
    std::lock_guard lock(mutex_);
    state_->files.erase(id);
}

// Returns a copy, so later changes to the site do not affect what the caller holds.
std::optional<FileOspitato> FakeHostSite::file(const QByteArray& id) const {
    std::lock_guard lock(mutex_);
    const auto it = state_->files.find(id);
    return it == state_->files.end() ? std::nullopt : std::optional(it->second);
}

void FakeHostSite::setLoginPage(LoginPage page) {
    std::lock_guard lock(mutex_);
    state_->loginPage = page;
}

void FakeHostSite::setLoginCookies(LoginCookies cookies) {
    std::lock_guard lock(mutex_);
    state_->loginCookies = cookies;
}

QList<ModuloRicevuto> FakeHostSite::loginAttempts() const {
    std::lock_guard lock(mutex_);
    return state_->logins;
}

QList<ModuloRicevuto> FakeHostSite::downloadForms() const {
    std::lock_guard lock(mutex_);
    return state_->forms;
}

QList<RichiestaDownload> FakeHostSite::downloads() const {
    std::lock_guard lock(mutex_);
    return state_->downloads;
}

// Also clears the server's own record of received requests.
void FakeHostSite::clearLogs() {
    server_.clearRequests();
    std::lock_guard lock(mutex_);
    state_->logins.clear();
    state_->forms.clear();
    state_->downloads.clear();
}

void FakeHostSite::onRequest(std::function<void(const RichiestaRicevuta&)> observer) {
    server_.onRequest(std::move(observer));
}

// Produces 32 characters from lowercase letters and digits; sizeof - 2 keeps the terminating null
// out of the range. The caller must hold mutex_, because this advances the shared generator.
std::string FakeHostSite::randomText() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string text(32, ' ');
    for (char& c : text)
        c = alphabet[pick(state_->random)];
    return text;
}

// Also needs mutex_ held; the rand stays valid until one form post erases it.
std::string FakeHostSite::issueRand() {
    std::string rand = randomText();
    state_->rands.insert(rand);
    return rand;
}

// Returns the e-mail behind the request's xfss cookie, or empty when the cookie is missing,
// unknown, or its account was removed after login. The caller must hold mutex_.
std::string FakeHostSite::sessionEmail(const httplib::Request& req) const {
    const auto session = state_->sessions.find(cookieValue(req, "xfss"));
    if (session == state_->sessions.end() || !state_->accounts.count(session->second))
        return {};
    return session->second;
}

// The id patterns accept only letters and digits, so paths containing '/' or '.', such as
// /login.html or /hostile/huge, never reach filePage or downloadForm.
void FakeHostSite::addRoutes() {
    using namespace std::placeholders;
    server_.get("/", std::bind(&FakeHostSite::homePage, this, _1, _2));
    server_.get("/login.html", std::bind(&FakeHostSite::loginPage, this, _1, _2));
    server_.post("/", std::bind(&FakeHostSite::loginForm, this, _1, _2));
    addHostileRoutes();
    server_.get(R"(/d/([^/]+)/(.+))", std::bind(&FakeHostSite::fileContent, this, _1, _2));
    server_.get(R"(/([A-Za-z0-9]+))", std::bind(&FakeHostSite::filePage, this, _1, _2));
    server_.post(R"(/([A-Za-z0-9]+))", std::bind(&FakeHostSite::downloadForm, this, _1, _2));
}

void FakeHostSite::addHostileRoutes() {
    server_.get("/hostile/huge",
                [](const httplib::Request&, httplib::Response& res) { streamHugePage(res); });
    server_.get("/hostile/nomarkers", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(bareHtml("<p>Nothing to see here.</p>"), kHtml);
    });
    server_.get("/hostile/bigcookie", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", bigCookieLine());
        res.set_content(bareHtml("<p>A big cookie.</p>"), kHtml);
    });
    // The session value is random but never stored, so the cookie names no real session;
    // randomText touches shared state, hence the lock.
    server_.get("/hostile/badexpires", [this](const httplib::Request&, httplib::Response& res) {
        std::string session;
        {
            std::lock_guard lock(mutex_);
            session = randomText();
        }
        res.set_header("Set-Cookie", malformedExpiresLine("xfss", session));
        res.set_content(bareHtml("<p>A cookie with a broken date.</p>"), kHtml);
    });
}

void FakeHostSite::homePage(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.set_content(layout("Easybytez", !sessionEmail(req).empty(), "<h2>Welcome</h2>"), kHtml);
}

// Only the Normal variant issues a rand; Huge and NoMarkers give the client no form to log in
// with.
void FakeHostSite::loginPage(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    switch (state_->loginPage) {
    case LoginPage::Huge:
        streamHugePage(res);
        return;
    case LoginPage::NoMarkers:
        res.set_content(bareHtml("<p>Maintenance.</p>"), kHtml);
        return;
    case LoginPage::Normal:
        res.set_content(
            layout("Login", !sessionEmail(req).empty(), loginFormHtml(root(), issueRand())), kHtml);
        return;
    }
}

// Parses before locking, and logs every post, accepted or not, with its target, fields and raw
// body.
void FakeHostSite::loginForm(const httplib::Request& req, httplib::Response& res) {
    const QByteArray body = fromStd(req.body);
    const CampiModulo fields = parseForm(body);
    const QByteArray email = field(fields, "login").value_or(QByteArray());
    const QByteArray rand = field(fields, "rand").value_or(QByteArray());
    const QByteArray password = field(fields, "password").value_or(QByteArray());

    std::lock_guard lock(mutex_);
    state_->logins.append({fromStd(req.target), fields, body});
    const auto account = state_->accounts.find(email.toStdString());
    // Requires op=login, an outstanding rand, a known e-mail and its password. The rand is erased
    // whenever op matches, even if the credentials then fail, because it is evaluated before the
    // account checks.
    const bool accepted =
        field(fields, "op") == "login" && state_->rands.erase(rand.toStdString()) > 0 &&
        account != state_->accounts.end() && account->second == password.toStdString();
    if (!accepted) {
        // A rejected post gets the error plus a fresh form with a new rand, shown with the
        // logged-out menu.
        res.set_content(layout("Login", false,
                               std::string(kIncorrectLogin) + loginFormHtml(root(), issueRand())),
                        kHtml);
        return;
    }
    // Sets the session cookie first, either well-formed or with a broken date, then a readable
    // login cookie, then optionally the oversized one; each set_header adds another Set-Cookie
    // header.
    const std::string session = randomText();
    state_->sessions[session] = account->first;
    if (state_->loginCookies == LoginCookies::MalformedExpires)
        res.set_header("Set-Cookie", malformedExpiresLine("xfss", session));
    else
        res.set_header("Set-Cookie", cookieLine("xfss", session, true));
    res.set_header("Set-Cookie", cookieLine("login", account->first, false));
    if (state_->loginCookies == LoginCookies::BigExtraCookie)
        res.set_header("Set-Cookie", bigCookieLine());
    res.set_content(
        layout("My Account", true,
               "<h2>My Account</h2>\n<p>Logged in as " + escapeHtml(account->first) + ".</p>"),
        kHtml);
}

// A missing id and a file marked NotAvailable render the same page. For Download, a logged-in user
// on the limited list sees only the limit message; anyone else, including anonymous visitors, gets
// the form with a fresh rand.
void FakeHostSite::filePage(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string email = sessionEmail(req);
    const auto file = state_->files.find(fromStd(req.matches[1]));
    if (file == state_->files.end()) {
        res.set_content(layout("File not available", !email.empty(), kNotAvailable), kHtml);
        return;
    }
    const FileOspitato& f = file->second;
    const bool loggedIn = !email.empty();
    switch (f.page) {
    case FilePage::NotAvailable:
        res.set_content(layout("File not available", loggedIn, kNotAvailable), kHtml);
        return;
    case FilePage::NotFound:
        res.set_content(layout("File Not Found", loggedIn, kNotFound), kHtml);
        return;
    case FilePage::NotAvailableAndLimit:
        res.set_content(layout("File", loggedIn, std::string(kLimit) + "\n" + kNotAvailable),
                        kHtml);
        return;
    case FilePage::IncorrectLogin:
        res.set_content(layout("File", loggedIn, kIncorrectLogin), kHtml);
        return;
    case FilePage::NoMarkers:
        res.set_content(bareHtml("<p>Please come back later.</p>"), kHtml);
        return;
    case FilePage::Huge:
        streamHugePage(res);
        return;
    case FilePage::Download:
        break;
    }
    const std::string content = loggedIn && state_->limited.count(email)
                                    ? std::string(kLimit)
                                    : downloadFormHtml(f, issueRand());
    res.set_content(layout("Download " + f.name.toStdString(), loggedIn, content), kHtml);
}

// Logs the post first, then validates in this order: a session, an existing file whose page is
// Download, an account not limited, op=download2, an id field matching the URL, and an outstanding
// rand. The rand is erased only when all the earlier checks pass.
void FakeHostSite::downloadForm(const httplib::Request& req, httplib::Response& res) {
    const QByteArray id = fromStd(req.matches[1]);
    const QByteArray body = fromStd(req.body);
    const CampiModulo fields = parseForm(body);

    std::unique_lock lock(mutex_);
    state_->forms.append({fromStd(req.target), fields, body});
    const std::string email = sessionEmail(req);
    const auto file = state_->files.find(id);
    const bool valid = !email.empty() && file != state_->files.end() &&
                       file->second.page == FilePage::Download && !state_->limited.count(email) &&
                       field(fields, "op") == "download2" && field(fields, "id") == id &&
                       state_->rands.erase(field(fields, "rand").value_or("").toStdString()) > 0;
    if (!valid) {
        // As a browser would see it: the page the form came from, again.
        lock.unlock();
        filePage(req, res);
        return;
    }
    const FileOspitato f = file->second;
    const std::string name = f.name.toStdString();
    // Each call mints a new token mapped to the file id and builds /d/<token>/<name>; fileContent
    // later checks both parts.
    const auto linkHtml = [&] {
        const std::string token = randomText();
        state_->tokens[token] = f.id;
        return directLinkHtml(root() + "/d/" + token + "/" + name, name);
    };
    const std::optional<QByteArray> password = field(fields, "password");
    // A wrong or missing password gets the error and a new form, plus a working link only when
    // linkWithWrongPassword is set; the rand from this post is already spent.
    if (!f.downloadPassword.isEmpty() && password != f.downloadPassword) {
        const std::string link = f.linkWithWrongPassword ? linkHtml() + "\n" : std::string();
        res.set_content(layout("Download " + name, true,
                               link + kWrongPassword + "\n" + downloadFormHtml(f, issueRand())),
                        kHtml);
        return;
    }
    // The answer is either a real link, a page without the link markup, the marker text with no
    // href, or a huge page; only Link mints a token.
    switch (f.answer) {
    case LinkAnswer::Link:
        res.set_content(layout("Download " + name, true, linkHtml()), kHtml);
        return;
    case LinkAnswer::NoMarker:
        res.set_content(layout("Download " + name, true, "<p>Your link is on its way.</p>"), kHtml);
        return;
    case LinkAnswer::MarkerWithoutHref:
        res.set_content(layout("Download " + name, true,
                               "<span>This direct link will be available for your IP next 8 "
                               "hours<br><span>Link expired</span></span> <a href=\"/\">Home</a>"),
                        kHtml);
        return;
    case LinkAnswer::Huge:
        streamHugePage(res);
        return;
    }
}

void FakeHostSite::fileContent(const httplib::Request& req, httplib::Response& res) {
    // Every outcome is appended to downloads with its target, Range header and final status; the
    // status starts as 404.
    RichiestaDownload request{fromStd(req.target), fromStd(req.get_header_value("Range")), 404};
    std::optional<FileOspitato> found;
    {
        std::lock_guard lock(mutex_);
        const auto token = state_->tokens.find(req.matches[1]);
        if (token != state_->tokens.end()) {
            const auto file = state_->files.find(token->second);
            // The token alone is not enough: the name segment must equal the file's name exactly,
            // and a file removed after the token was issued also yields 404.
            if (file != state_->files.end() && file->second.name == fromStd(req.matches[2]))
                found = file->second;
        }
    }
    // Sets the status on both the log entry and the response; each path below calls it once,
    // before any body is streamed.
    const auto finish = [&](int status) {
        request.status = status;
        res.status = status;
        std::lock_guard lock(mutex_);
        state_->downloads.append(request);
    };
    if (!found) {
        finish(404);
        res.set_content("File not found\n", "text/plain");
        return;
    }
    const qint64 size = found->size();
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + found->name.toStdString() + "\"");
    // By default the whole file is sent: size 100 gives 0..99, and an empty file gives last = -1,
    // so the streamed length is 0.
    ByteRange range{0, size - 1};
    if (req.has_header("Range")) {
        const auto parsed = parseRange(req.get_header_value("Range"), size);
        if (!parsed) {
            finish(416);
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        range = *parsed;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
        finish(206);
    } else {
        finish(200);
    }
    // The provider's offsets count from the start of the range, so first is added back: for range
    // 10..19, the first call reads file bytes from 10. The file is copied into the lambda, so
    // streaming reads neither State nor the lock after this handler returns.
    streamBytes(res, range.last - range.first + 1,
                found->type.isEmpty() ? "application/octet-stream" : found->type.constData(),
                [file = *found, first = range.first](qint64 offset, qint64 length) {
                    return file.bytes(first + offset, length);
                });
}

} // namespace tarvolin::test
