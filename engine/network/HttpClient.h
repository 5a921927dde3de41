#pragma once
// Asynchronous HTTP GET. Requests run on the one network thread (started
// with the first request); every reply comes back on the main thread, through
// the MainQueue, so it is delivered when the frame loop drains the queue.
//
// Only http and https are allowed (redirects too, at most 5, and from https
// only to https); TLS peers and
// host names are verified; each request has a connect and a total timeout.
// A reply is `succeeded` when the transfer completed with an HTTP 2xx code;
// otherwise `error` says why ("HTTP 404", "Timeout was reached"...) and
// `code` holds the HTTP status when there was one (0 when not). Requests
// still running at destroyInstance (or at exit) are dropped: their callbacks
// never run.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace engine {

namespace net {
class Worker;
}

struct HttpRequest {
    std::string url;
    std::string tag;                   // handed back in the response
    std::vector<std::string> headers;  // "Name: value"
    long connectTimeoutSeconds = 10;   // 0 or less: the default
    long totalTimeoutSeconds = 30;     // 0 or less: the default
    // A longer reply fails ("reply larger than N bytes") and its body is dropped.
    size_t maxBodyBytes = 4u << 20;
    // Let the server compress the reply; the limit counts decoded bytes.
    bool acceptEncodings = false;
    // A failed request is logged (level info) unless the caller says it
    // reports its failures itself.
    bool logFailure = true;
    // The caller has told the request observer already (a request that
    // waited in a queue of its own is seen when it was made, not when it
    // leaves).
    bool noted = false;
};

struct HttpResponse {
    bool succeeded = false;
    long code = 0;
    std::string body;
    std::string error;
    std::string tag;
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;
    using RequestObserver = std::function<void(const std::string& url)>;

    // Sets libcurl up on first call: make that call on the main thread.
    static HttpClient* getInstance();
    // Drops requests in flight and, unless a Downloader still uses it, stops
    // the network thread.
    static void destroyInstance();
    // Called on the sending thread whenever a request or a download starts.
    static void setRequestObserver(RequestObserver observer);
    // Tells the observer that a request to `url` starts (Downloader uses it).
    static void noteRequest(const std::string& url);

    // Any thread. The callback runs once on the main thread (unless the
    // client is destroyed first). Replies larger than the request's
    // maxBodyBytes (at most kMaxBodyBytes) fail.
    void send(HttpRequest request, Callback callback);

    static constexpr size_t kMaxBodyBytes = 64u << 20;

    ~HttpClient();

private:
    HttpClient();
    struct Alive;
    friend class HttpTransfer;

    std::shared_ptr<net::Worker> _worker;
    std::shared_ptr<Alive> _alive;
};

}  // namespace engine
