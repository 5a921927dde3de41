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

#include <functional>
#include <string>

namespace engine {

class UrlOpener {
public:
    using Handler = std::function<bool(const std::string& url)>;

    static bool openURL(const std::string& url);
    // True for the addresses openURL accepts.
    static bool isAcceptable(const std::string& url);

    // Step 2 alone (a handler may end in it): xdg-open, when installed.
    static bool openWithSystem(const std::string& url);

    static void setHandler(Handler handler);
    static void setSystemOpenerEnabled(bool on);
    // No handler, system opener off (tests).
    static void reset();
};

}  // namespace engine
