#pragma once
// Opening web addresses outside the game (a store page, a web site).
//
// Only http and https addresses are opened: a scheme, "://", a host, and no
// space or control character anywhere. Anything else is refused with a log
// line (tag "openurl") and answers false.
//
// Where an accepted address goes:
//   1. the handler, when one is set (the desktop host records the request,
//      the program prints it); its answer is the answer;
//   2. otherwise, with the system opener on (window mode), `xdg-open` when it
//      is installed, started without a shell and not waited for (never on
//      the phone profile, which starts no programs: there the app's handler
//      is the way out);
//   3. otherwise nowhere: a log line, and false.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace engine {

// A web address as the engine reads it: "http://" or "https://" (the scheme
// in either case), a host (the next character is no "/"), and no space or
// control character anywhere. The opener takes exactly these; a caller with
// stricter rules (the game's server addresses) checks the pieces further.
struct WebAddress {
    bool secure = false;    // https
    size_t hostStart = 0;   // just after "://"
    std::string authority;  // from hostStart up to the next "/" (or the end)
};
// The pieces of `url`, or nothing when it is no web address.
std::optional<WebAddress> readWebAddress(const std::string& url);

class UrlOpener {
public:
    using Handler = std::function<bool(const std::string& url)>;

    static bool openURL(const std::string& url);
    // True for the addresses openURL accepts: the web addresses.
    static bool isAcceptable(const std::string& url);

    // Step 2 alone (a handler may end in it): xdg-open, when installed.
    static bool openWithSystem(const std::string& url);

    static void setHandler(Handler handler);
    static void setSystemOpenerEnabled(bool on);
    // No handler, system opener off (tests).
    static void reset();
};

}  // namespace engine
