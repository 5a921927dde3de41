// HTTP GET and downloads against a real server on loopback. The suites end
// in "Threaded": the ThreadSanitizer pass runs them.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/network/internal/NetWorker.h"

using engine::Downloader;
using engine::DownloadTask;
using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using testsupport::pumpUntil;
using testsupport::ScratchDir;

// Name lookups of "stall.test" never answer (until released), as with a DNS
// server that does not reply; every other name goes to the system.
namespace stalled {
// Guards released; waiting is atomic instead, as the test reads it from the main thread without
// the lock.
std::mutex mutex;
std::condition_variable cv;
bool released = false;
std::atomic<int> waiting{0};
// Lasts for the rest of the process, as nothing sets the flag back: later lookups of the stalled
// name return at once.
void release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
}
}  // namespace stalled

// Defined in the test program itself, this takes the place of the C library's function for callers
// elsewhere in the process; C linkage gives it the same symbol name.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT finds the definition after this one; an ordinary lookup could return this function
    // and recurse. The static is initialised once, even when several threads arrive together.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    // The node may be null for a lookup by service alone, so it is checked before the comparison.
    if (node && std::strcmp(node, "stall.test") == 0) {
        // Counted before blocking, so that a test can wait until a lookup is truly stuck.
        ++stalled::waiting;
        std::unique_lock lock(stalled::mutex);
        // The time limit lets a resolver thread end even if no test calls release. Waiting gives
        // up the lock, so release can take it.
        stalled::cv.wait_for(lock, std::chrono::seconds(30), [] { return stalled::released; });
        --stalled::waiting;
        // A temporary failure is reported after a release and after the time limit alike, and res
        // is left unset.
        return EAI_AGAIN;
    }
    return real(node, service, hints, res);
}

namespace {

// `n` zero bytes in gzip form (a few kilobytes for megabytes).
std::string gzipOfZeros(size_t n) {
    // Zeroing selects zlib's default allocators, which deflateInit2 reads from the struct.
    z_stream z{};
    // Window bits of 31 are 15 for the largest window plus 16 for a gzip header and trailer in
    // place of zlib's own.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    // The output has room for a hundredth of the input plus 1 KB: for 16 MB that is 167772 + 1024
    // = 168796 bytes. Zeros shrink much further than that, so the single deflate call can finish;
    // data that compresses badly would not fit.
    std::string zeros(n, '\0'), out(n / 100 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Built once before main and then only read, so the server's threads share it without a lock.
const std::string kBomb = gzipOfZeros(16u << 20);  // 16 MB once inflated

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // Index 25 is 'z' and 26 is 'a' again, so a piece out of place shows in a comparison unless it
    // moved by a multiple of 26.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

const std::string kFile = pattern(200000);

// A cpp-httplib server on 127.0.0.1 with a port of its own choosing.
class LocalServer {
public:
    LocalServer() {
        // Echoes the header, so the body shows whether it was sent. Without the header the body is
        // "hello ", trailing space included, which the redirect cases expect.
        server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_header_value("X-Trihop"), "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        server.Get("/moved",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFile, "application/octet-stream");
        });
        // Promises the whole file, sends half of it, and hangs up.
        server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // Passing a size makes the server announce it, so the client can tell that the body
            // ended early.
            res.set_content_provider(kFile.size(), "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         // 100000 of the 200000 bytes go out; returning false then
                                         // drops the connection.
                                         sink.write(kFile.data(), kFile.size() / 2);
                                         return false;
                                     });
        });
        // The same file with no length announced, in pieces.
        server.Get("/file-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= kFile.size()) {
                        // Ends the chunked body properly; without it the client could not tell a
                        // complete file from a cut one.
                        sink.done();
                        return true;
                    }
                    // 200000 bytes make 28 pieces of 7000 and a last one of 4000.
                    const size_t n = std::min<size_t>(7000, kFile.size() - offset);
                    return sink.write(kFile.data() + offset, n);
                });
        });
        // /hop/N redirects to /hop/N-1, and /hop/0 to /hello.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The route matches digits alone, so the conversion gets a number. Starting at /hop/4
            // takes five redirects: to 3, 2, 1, 0 and then /hello.
            const int n = std::stoi(req.matches[1]);
            res.set_redirect(n > 0 ? "/hop/" + std::to_string(n - 1) : "/hello");
        });
        // Never ends: 64 KB pieces for as long as the client reads.
        server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                static const std::string piece(64 << 10, 'z');
                // A failed write, as when the client has gone, ends the otherwise endless body.
                return sink.write(piece.data(), piece.size());
            });
        });
        // Compressed whatever the request asked for.
        server.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(kBomb, "application/octet-stream");
        });
        // Answers only when released (or after a while).
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            // The lock is given up while waiting, so several requests can hang here together.
            std::unique_lock lock(_mutex);
            // Counts arrivals and is not lowered afterwards, so waitForHanging also counts
            // requests that have since been answered.
            ++_hanging;
            _cv.notify_all();
            _cv.wait_for(lock, std::chrono::seconds(10), [this] { return _released; });
            res.set_content("late", "text/plain");
        });
        // Binding before the thread starts makes the port known at once to url and to the probe.
        port = server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // One request served: the listener and its thread pool are up.
        httplib::Client probe("127.0.0.1", port);
        // Tries up to 100 times, 10 ms apart. Tests that compare thread counts need the server's
        // threads to exist before they take the first count.
        for (int i = 0; i < 100 && !probe.Get("/hello"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LocalServer() {
        // Must come first: a handler held in /hang would otherwise delay the shutdown until its
        // own 10 s ran out.
        release();
        server.stop();
        _thread.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Waits until `n` requests are held in /hang.
    bool waitForHanging(int n) {
        // Gives false after 10 s without enough arrivals. This and the handlers wait on the same
        // condition variable, hence notify_all on each change.
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, std::chrono::seconds(10), [&] { return _hanging >= n; });
    }
    void release() {
        std::lock_guard lock(_mutex);
        // Stays set, so later requests to /hang are answered immediately.
        _released = true;
        _cv.notify_all();
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _cv;
    int _hanging = 0;
    bool _released = false;
};

// A loopback port that nothing listens on: bound, never listened, closed.
std::string refusedUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address asks the system for a free port, which getsockname then reads
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Stays 0 if creating the socket, binding it or reading its address fails.
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

size_t threadCount() {
    size_t n = 0;
    // Linux lists one entry per thread of the process in this folder.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) (void)e, ++n;
    return n;
}

class HttpClientThreaded : public ::testing::Test {
protected:
    void SetUp() override { engine::MainQueue::instance().clear(); }
    void TearDown() override {
        // Comes first because it ends the network thread: a reply could otherwise still be queued
        // after the queue was cleared. The server is a member and stops later still.
        HttpClient::destroyInstance();
        HttpClient::setRequestObserver(nullptr);
        engine::MainQueue::instance().clear();
    }
    LocalServer server;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(HttpClientThreaded, Reply200ComesBackOnTheMainThread) {
    std::vector<std::string> started;
    // Runs inside send, on the sending thread: the list is checked below before anything is
    // pumped.
    HttpClient::setRequestObserver([&](const std::string& url) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        started.push_back(url);
    });
    std::optional<HttpResponse> reply;
    HttpRequest request;
    request.url = server.url("/hello");
    request.tag = "greeting";
    request.headers = {"X-Trihop: one-touch"};
    HttpClient::getInstance()->send(request, [&](const HttpResponse& r) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        reply = r;
    });
    EXPECT_EQ(started, std::vector<std::string>{request.url});
    // Callbacks run as the main queue is pumped, so merely blocking here would never see the
    // reply.
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->succeeded);
    EXPECT_EQ(reply->code, 200);
    EXPECT_EQ(reply->body, "hello one-touch");
    EXPECT_EQ(reply->tag, "greeting");
    EXPECT_EQ(reply->error, "");
}

// All requests go out together through one client. The hanging one is sent third, yet every other
// answer, including those sent after it, must arrive before its one-second timeout.
TEST_F(HttpClientThreaded, FailuresComeBackAsValuesWithoutHoldingUpOthers) {
    struct Case {
        std::string name, url;
        long totalTimeout;
        bool succeeded;
        long code;
        std::string body;
    };
    // A 404 counts as failed yet keeps its code and body. Code 0 means that no HTTP reply was had.
    // Five redirects are followed; /hop/5 would need a sixth, so its last 302 comes back as a
    // failure.
    std::vector<Case> cases = {
        {"404", server.url("/missing"), 30, false, 404, "no such thing"},
        {"refused", refusedUrl(), 30, false, 0, ""},
        {"slower than the timeout", server.url("/hang"), 1, false, 0, ""},
        {"redirect", server.url("/moved"), 30, true, 200, "hello "},
        {"five redirects", server.url("/hop/4"), 30, true, 200, "hello "},
        {"six redirects", server.url("/hop/5"), 30, false, 302, ""},
        {"not http", "file:///etc/hostname", 30, false, 0, ""},
        {"no url", "", 30, false, 0, ""},
    };
    std::map<std::string, HttpResponse> replies;
    std::vector<std::string> order;
    auto started = std::chrono::steady_clock::now();
    std::map<std::string, double> seconds;
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.tag = c.name;
        request.totalTimeoutSeconds = c.totalTimeout;
        HttpClient::getInstance()->send(request, [&](const HttpResponse& r) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            // Without this check a second callback would overwrite the first unnoticed.
            EXPECT_FALSE(replies.count(r.tag)) << "second reply for " << r.tag;
            replies[r.tag] = r;
            order.push_back(r.tag);
            seconds[r.tag] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
    }
    // Until here the map grows in the callback alone, so its size counts the requests answered.
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == cases.size(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse& r = replies[c.name];
        EXPECT_EQ(r.succeeded, c.succeeded);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.body, c.body);
        // An error text must be present exactly when the request failed.
        EXPECT_EQ(r.error.empty(), c.succeeded) << r.error;
    }
    EXPECT_EQ(replies["404"].error, "HTTP 404");
    // The timed-out request answers after about its timeout, and last.
    EXPECT_GE(seconds["slower than the timeout"], 0.9);
    EXPECT_LT(seconds["slower than the timeout"], 20.0);  // the server never answers: the timeout did it
    EXPECT_EQ(order.back(), "slower than the timeout");
}

TEST_F(HttpClientThreaded, DestroyWithARequestHangingIsPrompt) {
    // Taken before the client exists and with the server warmed up, so the difference is the
    // client's own.
    size_t threadsBefore = threadCount();
    bool called = false;
    HttpRequest request;
    request.url = server.url("/hang");
    HttpClient::getInstance()->send(request, [&](const HttpResponse&) { called = true; });
    // Makes sure the request has reached the handler; destroying earlier might catch a transfer
    // that had not started.
    ASSERT_TRUE(server.waitForHanging(1));
    EXPECT_EQ(threadCount(), threadsBefore + 1);  // the one network thread

    auto t0 = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    // Well before the request's own 30 s timeout (loose, for loaded machines).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // The old count is back as soon as destroyInstance returns: the thread has ended by then and
    // is not left to finish later.
    EXPECT_EQ(threadCount(), threadsBefore);
    server.release();
    // The condition is never met, so this pumps for the full 200 ms and gives a late callback the
    // chance to show itself.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(called);
}

TEST_F(HttpClientThreaded, RepliesAreLimitedAndNotInflatedUnlessAsked) {
    struct Case {
        std::string name, path;
        // The limit itself is allowed: /file passes with 200000 and fails with 199999. The chunked
        // route announces no length, so there the bytes must be counted as they arrive.
        size_t limit;
        // Tells the gzip cases apart. kBomb is at most 168796 bytes, under both limits, and
        // inflates to 16 MB, over both. So the first passes only if nothing is inflated, and the
        // second fails only by its inflated size.
        bool encodings;
        bool succeeded;
        std::string body;
    } cases[] = {
        {"endless", "/endless", 4u << 20, false, false, ""},
        {"over its own limit", "/file", 1000, false, false, ""},
        {"exactly its limit", "/file", kFile.size(), false, true, kFile},
        {"one byte over its limit", "/file", kFile.size() - 1, false, false, ""},
        {"exactly its limit, no length given", "/file-chunked", kFile.size(), false, true, kFile},
        {"one byte over, no length given", "/file-chunked", kFile.size() - 1, false, false, ""},
        {"gzip as sent", "/gzip", 4u << 20, false, true, kBomb},
        {"gzip inflated past the limit", "/gzip", 1u << 20, true, false, ""},
    };
    std::map<std::string, HttpResponse> replies;
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = server.url(c.path);
        request.tag = c.name;
        request.maxBodyBytes = c.limit;
        request.acceptEncodings = c.encodings;
        HttpClient::getInstance()->send(request, [&](const HttpResponse& r) { replies[r.tag] = r; });
    }
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == std::size(cases); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse& r = replies[c.name];
        EXPECT_EQ(r.succeeded, c.succeeded) << r.error;
        // A reply over the limit arrives with an empty body, not with the part received so far.
        EXPECT_EQ(r.body, c.body);
        if (!c.succeeded) {
            // The text is the same whether or not a length was announced, for example "reply
            // larger than 1000 bytes".
            EXPECT_EQ(r.error, "reply larger than " + std::to_string(c.limit) + " bytes");
        }
    }
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
bool makeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting an hour back keeps the certificate from being not yet valid when it is first
        // used.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        // Points into the certificate, so it is filled in place and not freed here.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // An issuer equal to the subject makes the certificate self-signed; the extension context
        // below names it in both roles too.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // The client connects by address, so the address is given as an IP alternative name.
        // CA:TRUE marks the certificate as an authority, since the client gets this same file as
        // its trusted certificates.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // X509_add_ext stores a copy, so the extension is freed on each pass; freeing null is
            // allowed.
            ok = ok && ext && X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the fields and extensions set above. The
        // call returns the signature's length, or 0 on failure.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* c = std::fopen(certPath.c_str(), "w");
        FILE* k = std::fopen(keyPath.c_str(), "w");
        // The key is written without cipher or passphrase, so the server can load it unattended.
        ok = c && k && PEM_write_X509(c, cert) &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (c) std::fclose(c);
        if (k) std::fclose(k);
    }
    // Both calls accept null, so a failure to create either object can end here too.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// An https server on loopback whose certificate the client trusts: from
// there a redirect to https is followed, and one to plain http is not.
TEST_F(HttpClientThreaded, RedirectsFromHttpsGoOnlyToHttps) {
    ScratchDir dir;
    ASSERT_TRUE(makeCertificate(dir.file("cert.pem"), dir.file("key.pem")));
    httplib::SSLServer tls(dir.file("cert.pem").c_str(), dir.file("key.pem").c_str());
    ASSERT_TRUE(tls.is_valid());
    tls.set_keep_alive_max_count(1);  // no connection left open to wait for at stop
    // A handler captures this by reference, so it must live until the server thread is joined.
    const std::string plainHello = server.url("/hello");
    tls.Get("/hello",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    // A path without a host keeps the redirect on the same https server.
    tls.Get("/to-https", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    tls.Get("/to-http",
            [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(plainHello); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    // Set before the first request, which would otherwise meet a certificate it has no reason to
    // trust.
    engine::net::setTrustedCertificates(dir.file("cert.pem"));
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string path;
        bool succeeded;
        std::string body;
    } cases[] = {{"/hello", true, "secure"}, {"/to-https", true, "secure"}, {"/to-http", false, ""}};
    std::map<std::string, HttpResponse> replies;
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = base + c.path;
        request.tag = c.path;
        HttpClient::getInstance()->send(request, [&](const HttpResponse& r) { replies[r.tag] = r; });
    }
    // The outcome is kept and asserted after the join: a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the program. An early return would also
    // skip the resetting of the trusted certificates.
    const bool all = pumpUntil([&] { return replies.size() == std::size(cases); });
    engine::net::setTrustedCertificates("");
    tls.stop();
    serving.join();
    ASSERT_TRUE(all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The refused redirect fails its request with no body, although the plain server is up and
        // would have answered.
        EXPECT_EQ(replies[c.path].succeeded, c.succeeded) << replies[c.path].error;
        EXPECT_EQ(replies[c.path].body, c.body);
    }
}

class DownloaderThreaded : public ::testing::Test {
protected:
    // Callbacks left by an earlier test could refer to locals that no longer exist.
    void SetUp() override { engine::MainQueue::instance().clear(); }
    void TearDown() override { engine::MainQueue::instance().clear(); }

    // Files under the folder whose name holds ".part".
    std::vector<std::string> partFiles() const {
        // Looks in subfolders too and compares the last name alone, so ".part" in a parent
        // folder's name does not count.
        std::vector<std::string> out;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path());
        return out;
    }

    struct Result {
        // done separates a recorded answer from the blank entry that indexing the map with a new
        // key creates.
        bool done = false, ok = false;
        int code = 0, internal = 0;
        std::string error;
    };
    // Wires the callbacks of `d` into `results` by task identifier.
    void watch(Downloader& d, std::map<std::string, Result>& results) {
        // The map is captured by reference, so it must exist for as long as callbacks can run.
        d.onFileTaskSuccess = [&, main = mainThread](const DownloadTask& t) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            // Together with the same check in onTaskError, this catches a task that is answered
            // twice, be it by success or by error.
            EXPECT_FALSE(results[t.identifier].done);
            results[t.identifier] = {true, true, 0, 0, ""};
        };
        d.onTaskError = [&, main = mainThread](const DownloadTask& t, int code, int internal,
                                               const std::string& e) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            EXPECT_FALSE(results[t.identifier].done);
            results[t.identifier] = {true, false, code, internal, e};
        };
    }

    LocalServer server;
    ScratchDir dir;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(DownloaderThreaded, CompleteFileIsRenamedIntoPlace) {
    auto downloader = std::make_shared<Downloader>();
    std::map<std::string, Result> results;
    watch(*downloader, results);
    int64_t lastProgress = 0;
    // The third argument is the count of bytes received so far, not the expected size: the
    // stopping test below sees it grow on a reply without a length.
    downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t total, int64_t) {
        lastProgress = total;
    };
    // Neither "cache" nor "promo" exists yet; the downloader has to create them.
    const std::string target = dir.file("cache/promo/file.bin");
    auto task = downloader->createDownloadFileTask(server.url("/file"), target, "file");
    EXPECT_EQ(task->storagePath, target);
    // Indexing adds a blank entry on the first pass, so the wait asks for done and not for the
    // map's size.
    ASSERT_TRUE(pumpUntil([&] { return results["file"].done; }));
    EXPECT_TRUE(results["file"].ok) << results["file"].error;
    EXPECT_EQ(testsupport::readFile(target), kFile);
    EXPECT_LE(lastProgress, static_cast<int64_t>(kFile.size()));
    EXPECT_TRUE(partFiles().empty());
    EXPECT_EQ(downloader->tasksInFlight(), 0u);
}

TEST_F(DownloaderThreaded, BrokenTransfersLeaveNoFileUnderTheFinalName) {
    Downloader downloader;
    std::map<std::string, Result> results;
    watch(downloader, results);
    struct Case {
        std::string id, url;
        bool oldFile;  // a previous version sits at the final name
        // What internal holds depends on the code: the transfer's error number for network errors,
        // the HTTP status for HTTP errors, 0 for an invalid request.
        int code, internal;
    } cases[] = {
        {"cut", server.url("/cut"), false, Downloader::kErrorNetwork, 18 /* partial file */},
        {"cut over old", server.url("/cut"), true, Downloader::kErrorNetwork, 18},
        {"404", server.url("/missing"), false, Downloader::kErrorHttp, 404},
        {"refused", refusedUrl(), false, Downloader::kErrorNetwork, 7 /* could not connect */},
        {"no url", "", false, Downloader::kErrorInvalidRequest, 0},
    };
    for (const Case& c : cases) {
        if (c.oldFile) dir.write(c.id, "previous version");
        // A task with an empty url is answered through onTaskError like the other failures.
        downloader.createDownloadFileTask(c.url, dir.file(c.id), c.id);
    }
    // Nothing indexes results before this, so each entry comes from a callback.
    ASSERT_TRUE(pumpUntil([&] { return results.size() == std::size(cases); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Result& r = results[c.id];
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.internal, c.internal) << r.error;
        EXPECT_FALSE(r.error.empty());
        // A failed download must leave the final name as it was: the old content untouched, or no
        // file at all.
        if (c.oldFile)
            EXPECT_EQ(testsupport::readFile(dir.file(c.id)), "previous version");
        else
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.id)));
    }
    EXPECT_TRUE(partFiles().empty());
}

TEST_F(DownloaderThreaded, DestroyingTheDownloaderMidTransferIsSafe) {
    bool called = false;
    auto downloader = std::make_unique<Downloader>();
    downloader->onFileTaskSuccess = [&](const DownloadTask&) { called = true; };
    downloader->onTaskError = [&](const DownloadTask&, int, int, const std::string&) { called = true; };
    downloader->createDownloadFileTask(server.url("/hang"), dir.file("late.bin"), "late");
    downloader->createDownloadFileTask("", dir.file("never.bin"), "invalid");  // its answer is queued
    ASSERT_TRUE(server.waitForHanging(1));
    // The part file is already there while the server still holds the request; the invalid task
    // has none, hence one in all.
    ASSERT_EQ(partFiles().size(), 1u);

    auto t0 = std::chrono::steady_clock::now();
    // Has to stop the transfer, delete its part file and withdraw the answer still queued for the
    // invalid task.
    downloader.reset();
    // Well before the transfer's own timeout (loose, for loaded machines).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    server.release();
    // Pumps for the full 300 ms, so that the released reply or the queued answer would show if
    // either still reached a callback.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(called);
    EXPECT_TRUE(partFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("late.bin")));
}

TEST_F(DownloaderThreaded, FileOverTheLimitLeavesNothingAndGzipIsStoredAsSent) {
    engine::DownloaderHints hints;
    // 1 MB is more than kBomb's compressed size, at most 168796 bytes, and less than its 16 MB
    // inflated, so the gzip file passes only when counted as sent.
    hints.maxBytes = 1 << 20;
    Downloader downloader(hints);
    std::map<std::string, Result> results;
    watch(downloader, results);
    downloader.createDownloadFileTask(server.url("/endless"), dir.file("endless.bin"), "endless");
    downloader.createDownloadFileTask(server.url("/gzip"), dir.file("bomb.bin"), "gzip");
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results["endless"].ok);
    EXPECT_EQ(results["endless"].code, Downloader::kErrorNetwork);
    EXPECT_EQ(results["endless"].internal, 63);  // file size exceeded
    EXPECT_FALSE(std::filesystem::exists(dir.file("endless.bin")));
    EXPECT_TRUE(results["gzip"].ok) << results["gzip"].error;
    EXPECT_EQ(testsupport::readFile(dir.file("bomb.bin")), kBomb);
    EXPECT_TRUE(partFiles().empty());
}

// The limit itself is allowed, one byte more is not, whether the server
// announces the length or not.
TEST_F(DownloaderThreaded, AFileOfExactlyTheLimitArrivesAndOneByteMoreDoesNot) {
    struct Case {
        std::string id, path;
        int64_t limit;
        bool ok;
    } cases[] = {
        {"exact", "/file", int64_t(kFile.size()), true},
        {"over", "/file", int64_t(kFile.size()) - 1, false},
        {"exact-chunked", "/file-chunked", int64_t(kFile.size()), true},
        {"over-chunked", "/file-chunked", int64_t(kFile.size()) - 1, false},
    };
    // The limit belongs to the downloader, so each case needs its own. The vector keeps them
    // alive, because destroying one stops its transfers.
    std::vector<std::unique_ptr<Downloader>> downloaders;
    std::map<std::string, Result> results;
    for (const Case& c : cases) {
        engine::DownloaderHints hints;
        hints.maxBytes = c.limit;
        downloaders.push_back(std::make_unique<Downloader>(hints));
        // All downloaders report into one map, which needs no lock because the identifiers differ
        // and the callbacks run on the main thread.
        watch(*downloaders.back(), results);
        downloaders.back()->createDownloadFileTask(server.url(c.path), dir.file(c.id), c.id);
    }
    ASSERT_TRUE(pumpUntil([&] { return results.size() == std::size(cases); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(results[c.id].ok, c.ok) << results[c.id].error;
        if (c.ok) {
            EXPECT_EQ(testsupport::readFile(dir.file(c.id)), kFile);
        } else {
            EXPECT_EQ(results[c.id].internal, 63);  // file size exceeded
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.id)));
        }
    }
    EXPECT_TRUE(partFiles().empty());
}

// Stopping the network (as at exit) with a reply streaming without end, a
// reply that never comes and a name lookup that never answers.
TEST_F(DownloaderThreaded, StoppingIsPromptWhateverTheTransfersAreDoing) {
    engine::DownloaderHints hints;
    // About a million million bytes, so the size limit does not end the endless transfer before
    // the stop does. The cast comes before the shift because a 32-bit int cannot be shifted by 40.
    hints.maxBytes = int64_t(1) << 40;
    auto downloader = std::make_unique<Downloader>(hints);
    int64_t streamed = 0;
    downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t total, int64_t) {
        streamed = total;
    };
    bool called = false;
    downloader->onFileTaskSuccess = [&](const DownloadTask&) { called = true; };
    downloader->onTaskError = [&](const DownloadTask&, int, int, const std::string&) { called = true; };
    downloader->createDownloadFileTask(server.url("/endless"), dir.file("endless.bin"), "endless");
    // This name goes to the getaddrinfo defined above, which holds the lookup until it is
    // released.
    downloader->createDownloadFileTask("http://stall.test/file", dir.file("stalled.bin"), "stalled");
    HttpRequest hanging;
    hanging.url = server.url("/hang");
    HttpClient::getInstance()->send(hanging, [&](const HttpResponse&) { called = true; });
    ASSERT_TRUE(server.waitForHanging(1));
    // The clock may start once all three are under way: the request held, some bytes streamed and
    // a lookup waiting.
    ASSERT_TRUE(pumpUntil([&] { return streamed > 0 && stalled::waiting > 0; }));

    auto t0 = std::chrono::steady_clock::now();
    // Gives up the client's share of the network thread, which the downloader still holds.
    HttpClient::destroyInstance();
    downloader.reset();  // the last holder of the network thread: stops and joins it
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("network stop with a streaming, a hanging and a stalled transfer: %.1f ms\n", ms);
    EXPECT_LT(ms, 2000);  // loose for loaded machines; about a millisecond here
    // Released after the measurement, so the stop cannot have been short merely because the lookup
    // or the reply had come back.
    stalled::release();
    server.release();
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(called);
    // The streaming transfer was under way, so its part file must have been deleted by the stop.
    EXPECT_TRUE(partFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("endless.bin")));
}

}  // namespace
