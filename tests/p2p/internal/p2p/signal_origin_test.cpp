/*
 * Tests SignalOrigin::parse, which splits a signalling URL into whether it is secure, its host,
 * port, Host header and path prefix, and escapePathSegment, which percent-encodes a single path
 * segment.
 */
#include "internal/p2p/signal_origin.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

TEST(SignalOriginTest, SplitsTheOriginsTheClientAccepts)
{
    struct Case {
        const char *url;
        bool secure;
        const char *host;
        const char *port;
        const char *hostHeader;
        const char *pathPrefix;
    };
    // The default ports 443 and 80 fill in port but are left out of the Host header. IPv6 hosts
    // lose their brackets in host but keep them in the header. A trailing slash is dropped from
    // the prefix, and the scheme is matched without regard to case.
    const Case cases[]{
        {"https://signal.example", true, "signal.example", "443", "signal.example", ""},
        {"HTTPS://signal.example:8443/", true, "signal.example", "8443", "signal.example:8443", ""},
        {"http://127.0.0.1:9000", false, "127.0.0.1", "9000", "127.0.0.1:9000", ""},
        {"http://127.0.0.1:80", false, "127.0.0.1", "80", "127.0.0.1", ""},
        {"http://[::1]:9000/base/", false, "::1", "9000", "[::1]:9000", "/base"},
        {"https://[2001:db8::1]", true, "2001:db8::1", "443", "[2001:db8::1]", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const auto origin = SignalOrigin::parse(c.url);
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->secure, c.secure);
        EXPECT_EQ(origin->host, c.host);
        EXPECT_EQ(origin->port, c.port);
        EXPECT_EQ(origin->hostHeader, c.hostHeader);
        EXPECT_EQ(origin->pathPrefix, c.pathPrefix);
    }
    // These are refused: no scheme, other schemes, an empty host, user info, a query, a port above
    // 65535, and an IPv6 host with unclosed or missing brackets.
    for (const char *bad : {"", "signal.example", "ftp://signal.example", "https://", "https://:443",
                            "https://user@signal.example", "https://signal.example?x=1", "https://h:99999",
                            "https://[::1", "https://::1:443"})
        EXPECT_FALSE(SignalOrigin::parse(bad)) << bad;
}

TEST(SignalOriginTest, EscapesAPathSegment)
{
    // Unreserved characters pass through unchanged; every other byte, including each byte of a
    // UTF-8 character, becomes %XX in upper-case hex.
    EXPECT_EQ(escapePathSegment("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(escapePathSegment("a/b?c&d e%"), "a%2Fb%3Fc%26d%20e%25");
    EXPECT_EQ(escapePathSegment("\xC3\xA9"), "%C3%A9");
}

} // namespace
} // namespace ksv
