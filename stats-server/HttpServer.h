// A small HTTP/1.1 server for the statistics server: one thread, one epoll
// loop, GET and HEAD only, no request bodies. Every input is bounded: the
// request line, each header line, the header count and the whole head have
// caps, a connection that has not sent a whole request within the head
// time-out or stays idle past the idle time-out is closed, and the number of
// connections is capped (the longest-idle one makes room for a new one). An
// idle connection costs a file descriptor and a few bytes, never a thread, so
// thousands of them do not hold up a request.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace stats {

struct Limits {
    std::size_t requestLine = 16 * 1024;  // longer: 414, handed on as truncated
    std::size_t headerLine = 8 * 1024;    // longer: 431
    std::size_t headerCount = 100;        // more: 431
    std::size_t head = 32 * 1024;         // request line and headers together: 431
    double headSeconds = 10;              // a request must arrive whole within this from its first byte
    double idleSeconds = 10;              // a connection with nothing to do is closed after this
    std::size_t connections = 16384;      // at most this many open at once
};

struct Request {
    std::string method;
    std::string target;                          // as received: path and query, undecoded
    std::string path;                            // percent-decoded path
    std::string query;                           // undecoded, without '?'
    std::map<std::string, std::string> headers;  // names in lower case
    bool truncated = false;  // the request line was longer than the cap: target holds its start
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string cacheControl = "no-store";
};

class HttpServer {
public:
    using Handler = std::function<void(const Request&, Response&)>;

    HttpServer(Limits limits, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1:port (0: the system chooses); the bound port, or -1 with
    // `error` set.
    int listenLoopback(int port, std::string& error);
    // Serves until stop() (safe from a signal handler).
    void run();
    void stop();

private:
    struct Impl;
    Impl* impl_;
};

// "%41b+c" -> "Ab+c" (percent escapes only; '+' stays).
std::string percentDecode(const std::string& text);

}  // namespace stats
