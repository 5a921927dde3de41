#pragma once
// Private to engine/network: the one network thread that HttpClient and
// Downloader share. It runs every transfer through one libcurl multi handle,
// so a slow server never holds up the others, and it can be woken at once to
// take new work, drop a transfer or stop.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::net {

// libcurl's process-wide set-up, done once; call it on the main thread
// before any transfer. Also arranges for the worker to be stopped at exit.
void globalInit();

// The certificates TLS peers are verified against, in place of the system's
// ("" for the system's): for a server of one's own, such as a test's.
void setTrustedCertificates(const std::string& pemFile);

// How a transfer ended.
struct Outcome {
    bool transferred = false;  // the whole reply arrived (it may still be an HTTP error)
    int curlCode = 0;          // CURLcode, or -1 when begin() refused
    long httpCode = 0;         // 0 when no reply
    std::string error;         // empty when transferred
    bool tooLarge = false;     // the body went over the transfer's maxBytes
};

// One GET. Its hooks run on the worker thread.
class Transfer {
public:
    virtual ~Transfer() = default;

    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
    long stallSeconds = 0;  // > 0: give up when nothing arrives for this long
    // > 0: a body longer than this (as received, after any decoding) fails
    // the transfer with Outcome::tooLarge.
    int64_t maxBytes = 0;
    // Let the server compress the body (gzip and the like); off unless asked,
    // so that what arrives is what the server sent.
    bool acceptEncodings = false;

    // Before the transfer starts; answering false (with why) fails it.
    virtual bool begin(std::string& why) {
        (void)why;
        return true;
    }
    // A piece of the body; answering false aborts the transfer.
    virtual bool receive(const char* data, size_t size) = 0;
    virtual void progress(int64_t received, int64_t expected) {
        (void)received;
        (void)expected;
    }
    // Exactly once. `dropped`: cancelled or stopped before it ended; the
    // outcome is then empty and nobody waits for an answer.
    virtual void finish(const Outcome& outcome, bool dropped) = 0;
};

class Worker {
public:
    // The shared worker, made on first call; its thread starts with the
    // first transfer. Kept alive by the holders of the pointer.
    static std::shared_ptr<Worker> shared();
    // Stops the shared worker if there is one (used at exit).
    static void stopShared();

    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Any thread. A fresh transfer id (> 0), so that a caller can note it
    // before the transfer can end.
    uint64_t nextId();
    // Any thread. Queues a transfer under an id from nextId(). After stop()
    // the transfer is dropped at once (its finish runs on this thread).
    void start(uint64_t id, std::unique_ptr<Transfer> transfer);
    // Any thread. Drops a queued or running transfer; no-op when it ended.
    void cancel(uint64_t id);
    // Drops every transfer and joins the thread, promptly: transfers are
    // aborted from their data and progress callbacks, and a name lookup in
    // progress is left to finish on its own. A transfer that completes while
    // stopping is dropped too. Idempotent.
    void stop();

private:
    Worker();
    void run();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine::net
