// trihop-stats-server: a small statistics server for development against the
// desktop host. It listens on 127.0.0.1 only and prints every report it
// receives as one JSON line on standard output:
//
//   {"t":1700000000.123,"report":"rewarded_ad_status","path":"/trihop/rewarded_ad_status",
//    "params":{"udid":"desktop-0001","adid":"1",...}}
//
// The first line says where it listens: {"listening":"http://127.0.0.1:PORT/trihop/"}.
// Point the game at it with TRIHOP_STATS_BASE_URL=http://127.0.0.1:PORT/trihop/.
//
//   trihop-stats-server [--port N]     (default 8787; 0 lets the system choose)

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace {

httplib::Server* g_server = nullptr;

void stop(int) {
    if (g_server) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8787;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "trihop-stats-server: --port: expected 0 to 65535\n");
                return 2;
            }
            port = static_cast<int>(p);
        } else {
            std::fprintf(stderr, "usage: trihop-stats-server [--port N]\n");
            return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
        }
    }
    httplib::Server server;
    g_server = &server;
    server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
        using Json = nlohmann::ordered_json;
        Json line;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        line["t"] = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 1000.0;
        line["report"] = req.path.substr(req.path.rfind('/') + 1);
        line["path"] = req.path;
        Json params = Json::object();
        for (const auto& [key, value] : req.params) params[key] = value;
        line["params"] = params;
        std::puts(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        std::fflush(stdout);
        res.set_content("ok\n", "text/plain");
    });
    int bound = port;
    if (port == 0) {
        bound = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound <= 0) {
        std::fprintf(stderr, "trihop-stats-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    std::printf("{\"listening\":\"http://127.0.0.1:%d/trihop/\"}\n", bound);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
