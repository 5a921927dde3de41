/*
 * Collects each reply in memory on the network thread and hands it to its callback on the main
 * thread. send enters an id in the client's Alive record and starts an HttpTransfer, whose finish
 * builds the HttpResponse and posts it to the main queue. The posted function delivers only if
 * that record still exists. Sending threads and the main thread share the record under its own
 * mutex, while g_mutex guards the instance and the observer; callbacks and the observer are called
 * with neither lock held.
 */
#include "engine/network/HttpClient.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/network/internal/NetWorker.h"

namespace engine {

namespace {
constexpr const char* kTag = "http";

std::mutex g_mutex;  // guards the two statics below
std::unique_ptr<HttpClient> g_instance;
HttpClient::RequestObserver g_observer;
}  // namespace

// What the replies of one client go back to; dropped with the client so
// that late replies find nobody.
struct HttpClient::Alive {
    std::mutex mutex;
    std::set<uint64_t> inFlight;
};

// One request: collects the body on the worker, hands the reply to the main
// thread.
class HttpTransfer final : public net::Transfer {
public:
    HttpTransfer(uint64_t id, HttpRequest request, HttpClient::Callback callback,
                 std::weak_ptr<HttpClient::Alive> owner)
        : _id(id), _tag(std::move(request.tag)), _callback(std::move(callback)), _owner(std::move(owner)) {
        url = std::move(request.url);
        headers = std::move(request.headers);
        connectTimeoutSeconds = request.connectTimeoutSeconds;
        totalTimeoutSeconds = request.totalTimeoutSeconds;
        // 0 means the general limit, and a larger wish is cut to it: 4 MiB stays 4 MiB, while 0
        // and 100 MiB both become 64 MiB.
        size_t limit = request.maxBodyBytes > 0 ? request.maxBodyBytes : HttpClient::kMaxBodyBytes;
        maxBytes = static_cast<int64_t>(std::min(limit, HttpClient::kMaxBodyBytes));
        acceptEncodings = request.acceptEncodings;
        _logFailure = request.logFailure;
    }

    bool receive(const char* data, size_t size) override {
        _body.append(data, size);
        return true;
    }

    void finish(const net::Outcome& outcome, bool dropped) override {
        if (dropped) return;
        HttpResponse r;
        r.tag = std::move(_tag);
        r.code = outcome.httpCode;
        r.succeeded = outcome.transferred && r.code >= 200 && r.code < 300;
        // A body cut off by the limit is withheld rather than passed on in part. An HTTP error
        // such as 404 keeps its body, though `succeeded` is false.
        if (!outcome.tooLarge) r.body = std::move(_body);
        if (!outcome.transferred)
            r.error = outcome.error;
        else if (!r.succeeded)
            r.error = "HTTP " + std::to_string(r.code);
        if (!r.succeeded && _logFailure) log::info(kTag, "%s failed: %s", url.c_str(), r.error.c_str());
        MainQueue::instance().post(
            [owner = _owner, id = _id, callback = std::move(_callback), r = std::move(r)]() {
                std::shared_ptr<HttpClient::Alive> alive = owner.lock();
                if (!alive) return;
                {
                    // The lock ends before the callback runs, because a callback may call send,
                    // which takes the same non-recursive mutex.
                    std::lock_guard lock(alive->mutex);
                    alive->inFlight.erase(id);
                }
                if (callback) callback(r);
            });
    }

private:
    uint64_t _id;
    std::string _tag;
    HttpClient::Callback _callback;
    std::weak_ptr<HttpClient::Alive> _owner;
    std::string _body;
    bool _logFailure = true;
};

HttpClient* HttpClient::getInstance() {
    std::lock_guard lock(g_mutex);
    if (!g_instance) g_instance.reset(new HttpClient());
    return g_instance.get();
}

void HttpClient::destroyInstance() {
    // Declared outside the locked block so that the client is destroyed after g_mutex is released;
    // its destructor may wait for the network thread to end.
    std::unique_ptr<HttpClient> old;
    {
        std::lock_guard lock(g_mutex);
        old = std::move(g_instance);
    }
}

void HttpClient::setRequestObserver(RequestObserver observer) {
    std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
}

HttpClient::HttpClient() : _alive(std::make_shared<Alive>()) {
    net::globalInit();
    _worker = net::Worker::shared();
}

HttpClient::~HttpClient() {
    std::set<uint64_t> inFlight;
    {
        std::lock_guard lock(_alive->mutex);
        // The ids are taken out under the lock and cancelled without it, so the worker is never
        // called with this mutex held.
        inFlight.swap(_alive->inFlight);
    }
    for (uint64_t id : inFlight) _worker->cancel(id);
    // Released before the worker, so that replies already in the main queue find no owner and skip
    // their callbacks.
    _alive.reset();
    _worker.reset();  // the last holder stops and joins the thread
}

void HttpClient::noteRequest(const std::string& url) {
    RequestObserver observer;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the call happens unlocked: an observer may then call setRequestObserver
        // or send a request without deadlock.
        observer = g_observer;
    }
    if (observer) observer(url);
}

void HttpClient::send(HttpRequest request, Callback callback) {
    if (!request.noted) noteRequest(request.url);
    uint64_t id = _worker->nextId();
    {
        std::lock_guard lock(_alive->mutex);
        // Must come before start. send may run off the main thread, and a quick reply could
        // otherwise erase the id before it was inserted, leaving it in the set for good.
        _alive->inFlight.insert(id);
    }
    _worker->start(id, std::make_unique<HttpTransfer>(id, std::move(request), std::move(callback), _alive));
}

}  // namespace engine
