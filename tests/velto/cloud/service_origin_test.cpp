/*
 * Pins the rules by which a URL from an environment variable may take the place of the built-in
 * service address, how a WebSocket address follows from an HTTP one, and when two URLs count as
 * one origin. Free functions are called on plain QUrl values; the environment comes into play in
 * the first test, through a scoped guard.
 */
#include "velto/cloud/service_origin.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>


namespace velto {
namespace {

const QUrl builtIn(QStringLiteral("https://api.elevenlabs.io"));

TEST(ServiceOrigin, OnlyALoopbackHttpUrlReplacesTheBuiltInHost) {
    struct Case {
        const char* value;
        QString expected;
    };
    // An accepted URL is cut down to scheme, host and port, so the path and query of the localhost
    // case vanish. 127.0.0.1.example.com is refused because it is a host name that merely begins
    // like a loopback address.
    const Case cases[] = {
        {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
        {"https://localhost:9000/ignored/path?x=1", "https://localhost:9000"},
        {"http://127.1.2.3", "http://127.1.2.3"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://example.com:8765", "https://api.elevenlabs.io"},
        {"http://10.0.0.1:8765", "https://api.elevenlabs.io"},
        {"ftp://127.0.0.1", "https://api.elevenlabs.io"},
        {"127.0.0.1:8765", "https://api.elevenlabs.io"},
        {"http://127.0.0.1.example.com", "https://api.elevenlabs.io"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const test::ScopedEnv env("VELTO_TEST_SERVICE_URL", c.value);
        EXPECT_EQ(serviceOrigin(builtIn, "VELTO_TEST_SERVICE_URL").toString(), c.expected);
    }
    const test::ScopedEnv unset("VELTO_TEST_SERVICE_URL");
    EXPECT_EQ(serviceOrigin(builtIn, "VELTO_TEST_SERVICE_URL"), builtIn);
}

TEST(ServiceOrigin, WebSocketsFollowTheHttpScheme) {
    EXPECT_EQ(webSocketOrigin(QUrl("http://127.0.0.1:8765")).toString(), "ws://127.0.0.1:8765");
    EXPECT_EQ(webSocketOrigin(builtIn).toString(), "wss://api.elevenlabs.io");
}

TEST(ServiceOrigin, SameOriginComparesSchemeHostAndPort) {
    // 443 is the default port of https, so a URL without a port matches one that spells it out;
    // the paths play no part.
    EXPECT_TRUE(sameOrigin(QUrl("https://api.elevenlabs.io/v1/a"), QUrl("https://api.elevenlabs.io:443/b")));
    EXPECT_FALSE(sameOrigin(QUrl("https://api.elevenlabs.io/"), QUrl("http://api.elevenlabs.io/")));
    EXPECT_FALSE(sameOrigin(QUrl("http://127.0.0.1:1/"), QUrl("http://127.0.0.1:2/")));
    EXPECT_FALSE(sameOrigin(QUrl("https://api.elevenlabs.io/"), QUrl("https://evil.example/")));
}

} // namespace
} // namespace velto
