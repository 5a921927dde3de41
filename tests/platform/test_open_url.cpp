// Open-URL: only http and https addresses get through, to the handler; the
// pieces of a web address as the engine reads them.

#include <gtest/gtest.h>

#include "engine/network/OpenURL.h"

using engine::UrlOpener;

// hostStart is the index just past "://", so 8 for https and 7 for http, whatever the case of the
// scheme's letters. The authority runs from there to the next slash or the end: the port and the
// IPv6 brackets stay in it, and '?' and '#' do not end it.
TEST(OpenURL, AWebAddressIsReadIntoItsSchemeAndAuthority) {
    struct Case {
        const char* url;
        bool secure;
        size_t hostStart;
        const char* authority;
    } cases[] = {
        {"https://stats.example.org:8443/a/b", true, 8, "stats.example.org:8443"},
        {"HtTp://127.0.0.1", false, 7, "127.0.0.1"},
        {"https://[::1]/", true, 8, "[::1]"},
        {"http://user@a?q#f", false, 7, "user@a?q#f"},  // the reader names pieces; callers judge them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = engine::readWebAddress(c.url);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->secure, c.secure);
        EXPECT_EQ(address->hostStart, c.hostStart);
        EXPECT_EQ(address->authority, c.authority);
    }
    // An empty authority is refused, and so is a space or a DEL byte, even when it comes after the
    // authority, as in the fifth entry.
    for (const char* refused : {"", "https://", "http:///x", "https://a b/", "https://a/\x7f", "mailto:a@b"})
        EXPECT_FALSE(engine::readWebAddress(refused).has_value()) << refused;
}

TEST(OpenURL, OnlyWebAddressesReachTheHandler) {
    std::vector<std::string> opened;
    // The handler keeps a reference to the local `opened`, so reset() below has to run before this
    // test returns.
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
        // Counting the calls catches an address that is refused by the return value yet still
        // handed over.
        EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u);
    }
    UrlOpener::reset();
    // Nothing to open with (headless, no handler): refused, not pretended.
    EXPECT_FALSE(UrlOpener::openURL("https://example.org/"));
}
