// Open-URL: only http and https addresses get through, to the handler.

#include <gtest/gtest.h>

#include "engine/network/OpenURL.h"

using engine::UrlOpener;

// Beyond the scheme name, the table fixes three rules: the scheme matches in upper case too, a
// host must follow the slashes, and a space or line break in the address refuses it.
TEST(OpenURL, OnlyWebAddressesReachTheHandler) {
    std::vector<std::string> opened;
    UrlOpener::setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://play.example/store?id=com.a&referrer=x%26y", true},
        {"HTTP://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=com.a", false},
        {"https://", false},
        {"https:///path", false},
        {"https://a.example/with space", false},
        {"https://a.example/\nnext", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        EXPECT_EQ(UrlOpener::openURL(c.url), c.accepted);
        // A refusal must also leave the handler uncalled, and an accepted address reaches it
        // exactly once.
        EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u);
    }
    // The handler writes into a local vector, so it is dropped before the test returns.
    UrlOpener::reset();
    // Nothing to open with (headless, no handler): refused, not pretended.
    EXPECT_FALSE(UrlOpener::openURL("https://example.org/"));
}
