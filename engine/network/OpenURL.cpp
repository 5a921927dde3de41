#include "engine/network/OpenURL.h"

#include <cctype>

#include "engine/base/Log.h"

// A phone starts no programs (and posix_spawn is newer than the oldest
// Android the game runs on): there, addresses go only to the handler, which
// the app sets to hand them to its activity.
#ifndef TRIHOP_PHONE
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace engine {

namespace {

constexpr const char* kTag = "openurl";

UrlOpener::Handler g_handler;
bool g_systemOpener = false;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

#ifndef TRIHOP_PHONE
// Starts `xdg-open url` (no shell: the address is one argument) and reaps it
// on a thread of its own. False when it could not be started.
bool spawnSystemOpener(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
#endif

}  // namespace

std::optional<WebAddress> readWebAddress(const std::string& url) {
    WebAddress address;
    if (startsWithNoCase(url, "https://")) {
        address.secure = true;
        address.hostStart = 8;
    } else if (startsWithNoCase(url, "http://")) {
        address.hostStart = 7;
    } else {
        return std::nullopt;
    }
    if (url.size() <= address.hostStart || url[address.hostStart] == '/') return std::nullopt;
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::nullopt;
    }
    const size_t authorityEnd = url.find('/', address.hostStart);
    address.authority = url.substr(address.hostStart, authorityEnd - address.hostStart);
    return address;
}

bool UrlOpener::isAcceptable(const std::string& url) { return readWebAddress(url).has_value(); }

bool UrlOpener::openURL(const std::string& url) {
    if (!isAcceptable(url)) {
        log::warn(kTag, "refused: only http and https addresses are opened");
        return false;
    }
    if (g_handler) return g_handler(url);
    if (g_systemOpener) return openWithSystem(url);
    log::info(kTag, "nothing opens addresses here: %s", url.c_str());
    return false;
}

bool UrlOpener::openWithSystem(const std::string& url) {
    if (!isAcceptable(url)) return false;
#ifdef TRIHOP_PHONE
    log::info(kTag, "no system opener on this build: %s", url.c_str());
#else
    if (spawnSystemOpener(url)) return true;
    log::warn(kTag, "xdg-open could not be started for %s", url.c_str());
#endif
    return false;
}

void UrlOpener::setHandler(Handler handler) { g_handler = std::move(handler); }

void UrlOpener::setSystemOpenerEnabled(bool on) { g_systemOpener = on; }

void UrlOpener::reset() {
    g_handler = nullptr;
    g_systemOpener = false;
}

}  // namespace engine
