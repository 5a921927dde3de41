/*
 * Runs HTTP and HTTPS GETs for callers on other threads by handing them to one thread that drives
 * libcurl. start() and cancel() only add to lists under the mutex and wake that thread; run()
 * swaps the lists out, launches what is new, lets libcurl feed the callbacks, and ends running
 * transfers through complete() or drop(). Finish hooks run outside the mutex and after the libcurl
 * handle is released, so a hook may start or cancel other transfers. Stopping is final for a
 * worker: a transfer started later is dropped on the caller's thread.
 */
#include "engine/network/internal/NetWorker.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"

namespace engine::net {

namespace {

constexpr const char* kTag = "http";
constexpr const char* kUserAgent = "trihop/0.1";
constexpr long kMaxRedirects = 5;  // a sixth fails the transfer

// Guards g_trustFile, which callers write while launch() reads it on the worker thread.
std::mutex g_trustMutex;
std::string g_trustFile;

std::mutex g_sharedMutex;
// Weak, so the holders of the pointer alone decide how long the worker lives; after the last one
// lets go, the next shared() makes a new worker.
std::weak_ptr<Worker> g_shared;
std::once_flag g_initOnce;

}  // namespace

void globalInit() {
    std::call_once(g_initOnce, [] {
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) log::error(kTag, "libcurl set-up failed: %s", curl_easy_strerror(rc));
        // The queue the replies go to must outlive the worker: make sure it
        // exists before the exit hook is registered, so the hook runs first.
        MainQueue::instance();
        std::atexit([] { Worker::stopShared(); });
    });
}

// Takes effect for transfers launched afterwards; those already running keep the file they were
// given.
void setTrustedCertificates(const std::string& pemFile) {
    std::lock_guard lock(g_trustMutex);
    g_trustFile = pemFile;
}

struct Worker::Impl {
    // A transfer on the multi handle.
    struct Active {
        const std::atomic<bool>* abort = nullptr;  // the worker's stop flag
        int64_t received = 0;
        // Lets complete() tell a reply over the limit from other refusals in onData, since libcurl
        // reports them all as the same write error.
        bool tooLarge = false;
        uint64_t id = 0;
        std::unique_ptr<Transfer> transfer;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        // libcurl keeps this address and that of the Active itself, so an Active must not move in
        // memory; the map therefore holds it by pointer.
        char error[CURL_ERROR_SIZE] = {};
    };
    struct Queued {
        uint64_t id;
        std::unique_ptr<Transfer> transfer;
    };

    std::mutex mutex;  // guards the fields up to `thread`
    std::vector<Queued> queue;
    std::vector<uint64_t> cancels;
    uint64_t lastId = 0;
    // `stopping` tells run() to leave and start() to refuse; `stopped` marks that a stop() has
    // already taken the thread to join.
    bool stopping = false;
    bool stopped = false;
    std::atomic<bool> abort{false};  // set by stop(); read by the callbacks
    std::thread thread;

    // While the thread runs, other threads may only call curl_multi_wakeup on it, the one multi
    // call libcurl allows from elsewhere.
    CURLM* multi = nullptr;  // made before the thread and freed after it
    // Worker thread only.
    std::map<uint64_t, std::unique_ptr<Active>> active;

    // libcurl's write callback. Returning fewer bytes than were offered makes libcurl fail the
    // transfer, which is how a stop, the size limit and a refusing receive() end it.
    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Active*>(user);
        size_t n = size * count;
        if (a->abort->load(std::memory_order_relaxed)) return 0;
        a->received += static_cast<int64_t>(n);
        // With maxBytes 100, pieces of 60 and 40 pass because 100 is not over the limit; one more
        // byte makes 101 and fails before receive() sees that piece.
        if (a->transfer->maxBytes > 0 && a->received > a->transfer->maxBytes) {
            a->tooLarge = true;
            return 0;
        }
        return a->transfer->receive(data, n) ? n : 0;
    }

    // libcurl calls this even while no data arrives, so a stop also reaches a stalled transfer.
    // The total is 0 as long as the length is unknown.
    static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
        auto* a = static_cast<Active*>(user);
        if (a->abort->load(std::memory_order_relaxed)) return 1;  // aborts the transfer
        a->transfer->progress(dlnow, dltotal);
        return 0;
    }

    // Turns a queued transfer into a running one on the worker thread. Each early return calls
    // finish first, so a transfer that could not start still gets its one answer.
    void launch(Queued q) {
        std::string why;
        if (!q.transfer->begin(why)) {
            Outcome o;
            o.curlCode = -1;
            o.error = why;
            q.transfer->finish(o, false);
            return;
        }
        auto a = std::make_unique<Active>();
        a->abort = &abort;
        a->id = q.id;
        a->transfer = std::move(q.transfer);
        a->easy = curl_easy_init();
        Transfer& t = *a->transfer;
        CURL* e = a->easy;
        if (!e) {
            Outcome o;
            o.curlCode = CURLE_OUT_OF_MEMORY;
            o.error = "cannot make a transfer";
            t.finish(o, false);
            return;
        }
        for (const std::string& h : t.headers) {
            // A failed append returns null and leaves the list as it was; storing that null would
            // lose the headers gathered so far.
            curl_slist* next = curl_slist_append(a->headers, h.c_str());
            if (next) a->headers = next;
        }
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        // Keeps libcurl from using signals for its timeouts; they belong to the whole process and
        // do not mix with threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT,
                         t.connectTimeoutSeconds > 0 ? t.connectTimeoutSeconds : 10L);
        // libcurl reads a total timeout of 0 as no limit at all, so zero and negative values
        // become 30 seconds here.
        curl_easy_setopt(e, CURLOPT_TIMEOUT, t.totalTimeoutSeconds > 0 ? t.totalTimeoutSeconds : 30L);
        if (t.stallSeconds > 0) {
            // Fewer than 1 byte a second over stallSeconds ends the transfer, however much of the
            // total timeout is left.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t.stallSeconds);
        }
        // A redirect never leaves https for plain http.
        const bool secure = t.url.size() >= 8 && strncasecmp(t.url.c_str(), "https://", 8) == 0;
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
        curl_easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS,
                         secure ? long(CURLPROTO_HTTPS) : long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        {
            std::lock_guard lock(g_trustMutex);
            if (!g_trustFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_trustFile.c_str());
        }
        if (t.acceptEncodings) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // Fails at once when the server announces a larger length; onData catches replies that
        // announce none or grow beyond the limit when decoded.
        if (t.maxBytes > 0)
            curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
#if LIBCURL_VERSION_NUM >= 0x075700
        // Freeing a transfer does not wait for a name lookup still running
        // (the threaded resolver finishes on its own).
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
        if (a->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, a.get());
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, a.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->error);
        // The way back from a bare handle to its Active, read in complete().
        curl_easy_setopt(e, CURLOPT_PRIVATE, a.get());
        CURLMcode rc = curl_multi_add_handle(multi, e);
        if (rc != CURLM_OK) {
            Outcome o;
            o.curlCode = CURLE_FAILED_INIT;
            o.error = curl_multi_strerror(rc);
            release(*a);
            a->transfer->finish(o, false);
            return;
        }
        uint64_t id = a->id;
        active.emplace(id, std::move(a));
    }

    // The handle leaves the multi before it is freed, as libcurl requires, and the headers go last
    // because the handle uses the list without copying it. Clearing both pointers makes a second
    // call harmless.
    void release(Active& a) {
        if (a.easy) {
            curl_multi_remove_handle(multi, a.easy);
            curl_easy_cleanup(a.easy);
        }
        curl_slist_free_all(a.headers);
        a.easy = nullptr;
        a.headers = nullptr;
    }

    // An id that has already ended is no longer in the map, so a late cancel finds nothing and
    // finish is not called twice.
    void drop(uint64_t id) {
        auto it = active.find(id);
        if (it == active.end()) return;
        std::unique_ptr<Active> a = std::move(it->second);
        active.erase(it);
        release(*a);
        a->transfer->finish(Outcome{}, true);
    }

    // Takes the result by value because libcurl's message does not outlive the removal of the
    // handle in release().
    void complete(CURL* easy, CURLcode result) {
        Active* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
        if (!raw) return;
        auto it = active.find(raw->id);
        if (it == active.end()) return;
        std::unique_ptr<Active> a = std::move(it->second);
        active.erase(it);
        if (abort.load()) {
            // Stopping: whatever came of it, nobody is there to take it.
            release(*a);
            a->transfer->finish(Outcome{}, true);
            return;
        }
        Outcome o;
        o.curlCode = result;
        o.transferred = result == CURLE_OK;
        // Must be read before release() frees the handle.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &o.httpCode);
        if (a->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            o.transferred = false;
            o.tooLarge = true;
            o.curlCode = CURLE_FILESIZE_EXCEEDED;
            o.error = "reply larger than " + std::to_string(a->transfer->maxBytes) + " bytes";
        } else if (!o.transferred) {
            o.error = a->error[0] ? a->error : curl_easy_strerror(result);
        }
        release(*a);
        a->transfer->finish(o, false);
    }
};

// If libcurl gives no multi handle, start() treats the worker as stopped and drops what it is
// given.
Worker::Worker() : _impl(std::make_unique<Impl>()) { _impl->multi = curl_multi_init(); }

// The thread must be joined before the multi handle it uses is freed.
Worker::~Worker() {
    stop();
    if (_impl->multi) curl_multi_cleanup(_impl->multi);
}

std::shared_ptr<Worker> Worker::shared() {
    std::lock_guard lock(g_sharedMutex);
    std::shared_ptr<Worker> w = g_shared.lock();
    if (!w) {
        w.reset(new Worker());
        g_shared = w;
    }
    return w;
}

// The lock is let go before stop() waits for the thread; a finish hook calling shared() would
// otherwise block on it and neither could go on.
void Worker::stopShared() {
    std::shared_ptr<Worker> w;
    {
        std::lock_guard lock(g_sharedMutex);
        w = g_shared.lock();
    }
    if (w) w->stop();
}

uint64_t Worker::nextId() {
    std::lock_guard lock(_impl->mutex);
    return ++_impl->lastId;
}

void Worker::start(uint64_t id, std::unique_ptr<Transfer> transfer) {
    if (!transfer) return;
    {
        std::lock_guard lock(_impl->mutex);
        if (!_impl->stopping && _impl->multi) {
            // Made under the lock, so two callers cannot both start a thread; the new thread waits
            // for the same lock and then finds this transfer queued.
            if (!_impl->thread.joinable()) _impl->thread = std::thread([this] { run(); });
            _impl->queue.push_back({id, std::move(transfer)});
        }
    }
    // Still set only when the worker refused it above, since queuing moves the pointer away.
    if (transfer) {
        transfer->finish(Outcome{}, true);  // stopped: dropped at once
        return;
    }
    // A wake-up sent before the thread reaches its poll is remembered and makes that poll return
    // at once, so none is lost.
    curl_multi_wakeup(_impl->multi);
}

void Worker::cancel(uint64_t id) {
    {
        std::lock_guard lock(_impl->mutex);
        if (_impl->stopping || !_impl->thread.joinable()) return;
        _impl->cancels.push_back(id);
    }
    curl_multi_wakeup(_impl->multi);
}

// Joins outside the lock because run() needs it to see the stop. Not to be called from a
// transfer's hook: a thread cannot join itself.
void Worker::stop() {
    std::thread thread;
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
        _impl->abort = true;
        if (_impl->stopped) return;
        _impl->stopped = true;
        thread = std::move(_impl->thread);
    }
    if (thread.joinable()) {
        curl_multi_wakeup(_impl->multi);
        thread.join();
    }
}

void Worker::run() {
    Impl& m = *_impl;
    for (;;) {
        std::vector<Impl::Queued> incoming;
        std::vector<uint64_t> cancels;
        bool stopping;
        {
            std::lock_guard lock(m.mutex);
            incoming.swap(m.queue);
            cancels.swap(m.cancels);
            stopping = m.stopping;
        }
        if (stopping) {
            for (auto& q : incoming) q.transfer->finish(Outcome{}, true);
            while (!m.active.empty()) m.drop(m.active.begin()->first);
            return;
        }
        // Cancels come before launches, so a transfer queued and cancelled in the same pass never
        // begins. Both lists are taken under one lock, so a cancel made after its start() cannot
        // arrive ahead of it.
        for (uint64_t id : cancels) {
            m.drop(id);
            for (auto& q : incoming)
                if (q.id == id && q.transfer) {
                    q.transfer->finish(Outcome{}, true);
                    q.transfer.reset();
                }
        }
        for (auto& q : incoming)
            if (q.transfer) m.launch(std::move(q));

        int running = 0;
        curl_multi_perform(m.multi, &running);
        int left = 0;
        // One perform can end several transfers, so the messages are read until none is left.
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left))
            if (msg->msg == CURLMSG_DONE) m.complete(msg->easy_handle, msg->data.result);
        // Sleeps until a socket is ready, a curl timer is due, or a wake-up.
        curl_multi_poll(m.multi, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace engine::net
