/*
 * Serves HTTP requests from one thread that waits in epoll_wait and runs the handler itself, so a
 * slow handler holds up the other connections. Bytes read from a socket gather in a connection's
 * input buffer, parse() turns whole requests there into handler calls, and the answers leave
 * through its output buffer before more input is taken. Sockets are non-blocking, and a full one
 * moves its connection from waiting to read to waiting to write. A periodic sweep closes
 * connections that are late or idle. listenLoopback() has to succeed before run(), and stop() ends
 * the loop through a flag and an eventfd.
 */
#include "stats-server/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace stats {

namespace {

// The steady clock does not follow changes of the system time, so time-outs stay right when the
// wall clock is set. Only differences between two readings mean anything.
double nowSeconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// Gives the text of the status line and also the body of the answers made by fail(), so a status
// without a case here goes out as "Unknown".
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

// Changes ASCII letters only and ignores the locale, so other bytes in a header name or value stay
// as they came.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

struct Connection {
    int fd = -1;
    // Starts at the pending request once parse() has dropped stray line ends; pipelined requests
    // follow behind it.
    std::string in;
    std::string out;
    // Bytes of `out` already sent: after a partial send the next one goes on from here.
    std::size_t outPos = 0;
    double headStart = 0;   // when the first byte of the pending request came; 0: none pending
    double lastActive = 0;  // last byte read or written
    bool closeAfterWrite = false;
    // Mirrors what epoll watches for this socket: true for EPOLLOUT, false for EPOLLIN. Only
    // watch() changes it.
    bool writing = false;
};

}  // namespace

std::string percentDecode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and be hex, or the '%' is kept as text: "100%" and "%4" come
        // out unchanged. In "%41" the last digit is at i + 2 = 2, below the size 3, and 4 * 16 + 1
        // = 65 gives "A".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Together with the loop's own step this passes the whole escape. The decoded
            // character is not looked at again, so "%2541" gives "%41" and not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct HttpServer::Impl {
    Limits limits;
    Handler handler;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::unordered_map<int, Connection> connections;

    // Erasing the entry destroys the Connection, so a caller holding a reference to it must not
    // touch it afterwards.
    void closeConnection(int fd) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        connections.erase(fd);
    }

    void watch(Connection& c, bool forWrite) {
        // Saves a system call when the interest is already right, as it is for an answer that fits
        // the socket in one go.
        if (c.writing == forWrite) return;
        c.writing = forWrite;
        epoll_event ev{};
        ev.events = forWrite ? EPOLLOUT : EPOLLIN;
        ev.data.fd = c.fd;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    }

    // Makes room for one more connection: the one idle longest goes.
    void evictOne() {
        // A linear scan; -1 marks that no candidate has been seen yet, so an empty map closes
        // nothing.
        int oldest = -1;
        double when = 0;
        for (const auto& [fd, c] : connections) {
            if (oldest < 0 || c.lastActive < when) {
                oldest = fd;
                when = c.lastActive;
            }
        }
        if (oldest >= 0) closeConnection(oldest);
    }

    // Takes connections until the non-blocking accept has no more to give, since one event on the
    // listening socket can stand for several waiting clients.
    void acceptAll() {
        for (;;) {
            if (connections.size() >= limits.connections) evictOne();
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // The process or the system is out of descriptors: closing a connection frees one
                // for the retry. With none open there is nothing to give up, so the loop ends
                // instead of spinning.
                if ((errno == EMFILE || errno == ENFILE) && !connections.empty()) {
                    evictOne();
                    continue;
                }
                return;  // EAGAIN, or nothing left to free
            }
            const int one = 1;
            // Answers are sent at once instead of being held back by Nagle's algorithm to be
            // joined with later data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            Connection& c = connections[fd];
            c.fd = fd;
            c.lastActive = nowSeconds();
        }
    }

    // Appends an answer to the output buffer; nothing is sent until writeTo(). With a null `req`
    // the body is included, while for HEAD only its length is announced. Clearing headStart ends
    // the head time-out of this request, and parse() starts it anew for the next one.
    void queue(Connection& c, const Request* req, const Response& res, bool keepAlive) {
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
        head += "Content-Type: " + res.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        if (!res.cacheControl.empty()) head += "Cache-Control: " + res.cacheControl + "\r\n";
        if (res.status == 405) head += "Allow: GET, HEAD\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        c.out += head;
        if (!req || req->method != "HEAD") c.out += res.body;
        c.closeAfterWrite = !keepAlive;
        c.headStart = 0;
    }

    // Used where the rest of the input can't be relied on to start at a request boundary: the
    // buffered bytes are dropped and the connection closes once the answer is written.
    void fail(Connection& c, int status) {
        Response res;
        res.status = status;
        res.body = std::string(reason(status)) + "\n";
        queue(c, nullptr, res, false);
        c.in.clear();
    }

    // Handles every whole request in c.in; stops at the first incomplete one
    // or once a response is waiting to be written.
    void parse(Connection& c) {
        // One answer at a time: a waiting answer stops the loop, so a client that pipelines
        // without reading can't pile up output. service() calls again once the answer has gone.
        while (c.out.empty() && !c.in.empty()) {
            // Stray line ends between requests are allowed.
            std::size_t start = 0;
            while (start < c.in.size() && (c.in[start] == '\r' || c.in[start] == '\n')) ++start;
            if (start) c.in.erase(0, start);
            if (c.in.empty()) return;
            if (c.headStart == 0) c.headStart = nowSeconds();

            const std::size_t lineEnd = c.in.find('\n');
            // The length counts everything before '\n', a '\r' included. With the default cap of
            // 16384, a line end at index 16384 still passes and one at 16385 does not. Without a
            // line end, up to 16384 bytes wait for more, and longer input is refused before its
            // end is seen.
            if (lineEnd == std::string::npos || lineEnd > limits.requestLine) {
                if (lineEnd == std::string::npos && c.in.size() <= limits.requestLine)
                    return;  // more to come
                handleTruncated(c);
                return;
            }
            // The headers, line by line, within their caps.
            std::size_t pos = lineEnd + 1, count = 0;
            bool whole = false;
            std::map<std::string, std::string> headers;
            while (true) {
                const std::size_t end = c.in.find('\n', pos);
                const std::size_t lineLength = (end == std::string::npos ? c.in.size() : end) - pos;
                // Checked before the line is known to be complete, so an endless header line is
                // refused as soon as it passes a cap. The head cap compares an offset from the
                // start of the buffer, which is why it includes the request line.
                if (lineLength > limits.headerLine ||
                    (end == std::string::npos ? c.in.size() : end) > limits.head) {
                    fail(c, 431);
                    return;
                }
                // Nothing has been taken from the buffer yet, so the next call reads this head
                // again from its start.
                if (end == std::string::npos) return;  // more to come
                std::string line = c.in.substr(pos, lineLength);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pos = end + 1;
                if (line.empty()) {
                    whole = true;
                    break;
                }
                if (++count > limits.headerCount) {
                    fail(c, 431);
                    return;
                }
                const std::size_t colon = line.find(':');
                if (colon == std::string::npos || colon == 0) {
                    fail(c, 400);
                    return;
                }
                // Names are lowered so that lookups such as "content-length" match any spelling. A
                // repeated header keeps its last value.
                headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
            }
            if (!whole) return;

            std::string requestLine = c.in.substr(0, lineEnd);
            if (!requestLine.empty() && requestLine.back() == '\r') requestLine.pop_back();
            // Takes the whole head out of the buffer, leaving a pipelined request at its front.
            // The request line was copied first because this erases it.
            c.in.erase(0, pos);
            Request req;
            req.headers = std::move(headers);
            const std::size_t sp1 = requestLine.find(' ');
            const std::size_t sp2 = sp1 == std::string::npos ? sp1 : requestLine.find(' ', sp1 + 1);
            // Exactly two spaces are accepted. "GET /a HTTP/1.1" has them at 3 and 6, so the
            // target is the 2 characters from 4, and the version starts at 7.
            if (sp2 == std::string::npos || requestLine.find(' ', sp2 + 1) != std::string::npos) {
                fail(c, 400);
                return;
            }
            req.method = requestLine.substr(0, sp1);
            req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
            const std::string version = requestLine.substr(sp2 + 1);
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                fail(c, 400);
                return;
            }
            if (req.method != "GET" && req.method != "HEAD") {
                fail(c, 405);  // no bodies are read: the connection ends here
                return;
            }
            // A body would stay unread in the buffer and be taken for the next request, so a
            // request that announces one, even of length 0, is refused.
            if (req.headers.count("content-length") || req.headers.count("transfer-encoding")) {
                fail(c, 400);
                return;
            }
            splitTarget(req);
            const std::string connection =
                lower(req.headers.count("connection") ? req.headers["connection"] : "");
            // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
            // The header's whole value is compared, not the items of a list.
            const bool keepAlive = version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
            Response res;
            handle(req, res);
            queue(c, &req, res, keepAlive);
        }
    }

    // Splits before decoding, so an escaped '?' stays part of the path: "/a%3Fb?x=1" gives the
    // path "/a?b" and the query "x=1".
    static void splitTarget(Request& req) {
        const std::size_t q = req.target.find('?');
        req.path = percentDecode(req.target.substr(0, q));
        req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    }

    void handle(const Request& req, Response& res) {
        try {
            handler(req, res);
        } catch (const std::exception&) {
            // Starts from a fresh Response, so nothing the handler had filled in before it threw
            // reaches the client.
            res = Response();
            res.status = 500;
            res.body = "internal error\n";
        }
    }

    // A request line longer than its cap: what came of it goes to the handler
    // marked truncated (so a report keeps what it said), and the answer is 414.
    void handleTruncated(Connection& c) {
        Request req;
        req.truncated = true;
        // Cut to the cap, so the handler sees the same amount however much has arrived. No headers
        // have been parsed, so req.headers is empty.
        const std::string start = c.in.substr(0, limits.requestLine);
        const std::size_t sp = start.find(' ');
        if (sp != std::string::npos) {
            req.method = start.substr(0, sp);
            req.target = start.substr(sp + 1);
            const std::size_t sp2 = req.target.find(' ');
            if (sp2 != std::string::npos) req.target.resize(sp2);
            splitTarget(req);
            if (req.method == "GET" || req.method == "HEAD") {
                // The handler runs for its effects only; the client gets the 414 below whatever it
                // answers.
                Response ignored;
                handle(req, ignored);
            }
        }
        fail(c, 414);
    }

    // Reads what has come; false when the peer is gone and nothing is left to answer.
    bool readFrom(Connection& c) {
        char buf[16 * 1024];
        for (;;) {
            const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.lastActive = nowSeconds();
                c.in.append(buf, static_cast<std::size_t>(n));
                parse(c);
                // Bytes left in the socket are not lost: epoll is level-triggered here and reports
                // them again once the connection waits for EPOLLIN.
                if (!c.out.empty()) return true;  // answer first; the rest waits in the socket
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            c.closeAfterWrite = true;  // the peer closed its side, or failed
            return !c.out.empty();
        }
    }

    // Writes what is waiting; false when the connection is done with.
    bool writeTo(Connection& c) {
        while (c.outPos < c.out.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the process.
            const ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += static_cast<std::size_t>(n);
                c.lastActive = nowSeconds();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Waiting for EPOLLOUT alone also stops reading, so a client that doesn't take its
                // answers can't make the input buffer grow.
                watch(c, true);
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        c.out.clear();
        c.outPos = 0;
        // Reached only when the last byte has been handed to the socket, so an answer marked for
        // closing is written in full first.
        if (c.closeAfterWrite) return false;
        watch(c, false);
        return true;
    }

    void service(int fd, std::uint32_t events) {
        auto it = connections.find(fd);
        // An earlier event of the same batch may have closed this connection, for instance when
        // acceptAll() made room for a new one.
        if (it == connections.end()) return;
        Connection& c = it->second;
        if (events & (EPOLLERR | EPOLLHUP)) {
            // With input still readable and no answer half sent, the bytes that came before the
            // hang-up are read first; otherwise the connection ends here.
            if (!(events & EPOLLIN) || c.writing) {
                closeConnection(fd);
                return;
            }
        }
        if (!c.writing) {
            if (!readFrom(c)) {
                closeConnection(fd);
                return;
            }
        }
        // Answer, then any whole requests pipelined behind the answer.
        while (!c.out.empty()) {
            if (!writeTo(c)) {
                closeConnection(fd);
                return;
            }
            if (!c.out.empty()) return;  // the socket is full: wait for EPOLLOUT
            // Needed because these requests have already left the socket: epoll would not report
            // them again, and they would sit in the buffer until more bytes came.
            parse(c);
        }
    }

    void sweep() {
        const double now = nowSeconds();
        // Collected first and closed afterwards, because closing erases from the map being walked.
        std::vector<int> expired;
        for (const auto& [fd, c] : connections) {
            // Sending a byte now and then renews lastActive but not headStart, so a head that
            // trickles in is still cut off after headSeconds.
            const bool headLate = c.headStart > 0 && now - c.headStart > limits.headSeconds;
            const bool idle = now - c.lastActive > limits.idleSeconds;
            if (headLate || idle) expired.push_back(fd);
        }
        for (int fd : expired) closeConnection(fd);
    }
};

HttpServer::HttpServer(Limits limits, Handler handler) : impl_(new Impl) {
    impl_->limits = limits;
    impl_->handler = std::move(handler);
}

// Closes the descriptors directly, without taking each out of epoll, since the epoll descriptor
// goes too. run() must have returned by then, because it works on the state deleted here.
HttpServer::~HttpServer() {
    for (auto& [fd, c] : impl_->connections) ::close(fd);
    if (impl_->listenFd >= 0) ::close(impl_->listenFd);
    if (impl_->epollFd >= 0) ::close(impl_->epollFd);
    if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
    delete impl_;
}

int HttpServer::listenLoopback(int port, std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    // Reads back the address actually bound: with port 0 the system's choice is known only now,
    // and it is what the method returns.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl_->listenFd = fd;
    impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
    impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, fd, &ev);
    ev.data.fd = impl_->wakeFd;
    epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, impl_->wakeFd, &ev);
    return ntohs(addr.sin_port);
}

void HttpServer::run() {
    std::vector<epoll_event> events(256);
    double lastSweep = nowSeconds();
    while (!impl_->stopping.load()) {
        // The 250 ms limit lets the sweep run when no socket has anything to report. An
        // interrupted wait returns -1, which skips the event loop and checks the flag again.
        const int n = epoll_wait(impl_->epollFd, events.data(), static_cast<int>(events.size()), 250);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == impl_->listenFd) {
                impl_->acceptAll();
            } else if (fd != impl_->wakeFd) {
                impl_->service(fd, events[i].events);
            }
        }
        const double now = nowSeconds();
        if (now - lastSweep >= 0.25) {
            impl_->sweep();
            lastSweep = now;
        }
    }
}

void HttpServer::stop() {
    // Set before the wake-up is written, so that the loop finds the flag when it wakes. Before
    // listenLoopback() there is no eventfd, and the flag alone makes a later run() return at once.
    impl_->stopping.store(true);
    if (impl_->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(impl_->wakeFd, &one, sizeof one);
    }
}

}  // namespace stats
