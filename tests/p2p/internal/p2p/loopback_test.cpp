/*
 * Tests Loopback, the local HTTP/1.1 proxy that serve() starts on an H3Client connected to a fake
 * NAS. Requests under "/" + pathToken pass through. A "/h/<key>" handoff path reaches only the one
 * content path its key names. The proxy answers anything else itself with an empty body. The
 * fixture dials the NAS and starts the proxy with a clock that reads the fixture's now. Each test
 * compares what a plain HTTP client receives with the paths the NAS logged.
 */
#include "internal/p2p/loopback.h"

#include "p2p/dialed_nas.h"
#include "p2p/plain_http_client.h"
#include "p2p/recording_logger.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::DialedNas;
using testing::FakeNasRoutes;
using testing::PlainHttpClient;
using testing::SelfSignedCertificate;

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string contentPath(std::string_view fileId)
{
    return "/api/v1/files/" + std::string(fileId) + "/content";
}

// Compares each byte with the fake NAS's generated content from offset onward, so a range can be
// checked without the whole file. An empty body always matches.
bool isGenerated(const std::string &body, std::uint64_t offset)
{
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (static_cast<std::uint8_t>(body[i]) != FakeNasRoutes::fileByte(offset + i))
            return false;
    }
    return true;
}

std::string sha256Hex(const std::string &bytes)
{
    // Each three-byte buffer holds two hex digits and a NUL, giving 64 lowercase hex characters in
    // the form of the echo route's body_sha256.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (const unsigned char byte : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nas.client()) << nas.client().error().text();
        // The clock reads now through this, so a test moves handoff time by changing now.
        auto started = Loopback::serve(*nas.client(), [this] { return now; }, log);
        ASSERT_TRUE(started) << started.error().text();
        proxy = *started;
    }

    void TearDown() override
    {
        // A test that has already closed and reset the proxy leaves loopback empty, hence the
        // check.
        if (proxy.loopback)
            proxy.loopback->close();
    }

    std::string base() const { return "/" + proxy.pathToken; }

    std::string handoff(std::string_view fileId, std::chrono::system_clock::duration life = 1h)
    {
        // On failure the EXPECT records it and an empty string comes back, a path that will not
        // route.
        const auto path = proxy.loopback->handoff(fileId, now + life);
        EXPECT_TRUE(path) << path.error().text();
        return path ? *path : std::string();
    }

    // The paths the NAS saw since the last call.
    std::vector<std::string> upstreamPaths()
    {
        const auto requests = nas.server().requests();
        std::vector<std::string> paths;
        // seen holds how many requests earlier calls returned, so each call yields only the new
        // ones.
        for (std::size_t i = seen; i < requests.size(); ++i)
            paths.push_back(requests[i].path);
        seen = requests.size();
        return paths;
    }

    SelfSignedCertificate certificate;
    // Members are built in declaration order, so certificate exists before nas dials with its pin.
    DialedNas nas{certificate, certificate.pin()};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    testing::RecordingLogger log;
    Loopback::Started proxy;
    std::size_t seen = 0;
};

TEST_F(LoopbackTest, RoutesByTokenAndHandoffKeyWithTheExactRules)
{
    const std::string small(FakeNasRoutes::smallFileId);
    const std::string live = handoff(upper(small)); // made with an upper-case id
    const std::string again = handoff(small);       // a second key for the same file
    const std::string key = live.substr(3);
    const std::string liveContent = live + contentPath(small);
    // An unreserved character of the key sent escaped, and an escaped "/".
    std::string escapedKey = live;
    // The key's first character is swapped for its %XX escape, such as "%41" for 'A'. This decodes
    // to the same key but is not its standard escaping, so it must not route.
    const char first = key[0];
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(first));
    escapedKey.replace(3, 1, escape);

    struct Case {
        std::string method;
        std::string target;
        int status;
        std::optional<std::string> upstream; // the path the NAS sees, when it sees one
    };
    // The cases show the rules. The token must open the path and be followed by '/'. A key serves
    // only its canonical lowercase content path, with or without a query, and nothing below or
    // beside it. A known key with another method gets 405, an unknown key 404 whatever the method,
    // and an undecodable path 400.
    const std::vector<Case> cases{
        {"GET", base(), 404, std::nullopt},
        {"GET", base() + "/", 404, "/"}, // the NAS's own 404
        {"GET", base() + "/api/v1/health?device_id=a&x=%20", 200, "/api/v1/health?device_id=a&x=%20"},
        {"GET", base() + "x/api/v1/health", 404, std::nullopt},
        {"GET", "/", 404, std::nullopt},
        {"GET", "/elsewhere" + base() + "/api/v1/health", 404, std::nullopt},
        {"GET", liveContent, 200, contentPath(small)},
        {"HEAD", liveContent, 200, contentPath(small)},
        {"GET", again + contentPath(small), 200, contentPath(small)},
        {"GET", liveContent + "?download=1", 200, contentPath(small) + "?download=1"},
        {"POST", liveContent, 405, std::nullopt},
        {"DELETE", liveContent, 405, std::nullopt},
        {"POST", "/h/AAAAAAAAAAAAAAAAAAAAAA" + contentPath(small), 404, std::nullopt},
        {"GET", "/h/AAAAAAAAAAAAAAAAAAAAAA" + contentPath(small), 404, std::nullopt},
        {"GET", live + contentPath(upper(small)), 404, std::nullopt},
        {"GET", live + contentPath(FakeNasRoutes::largeFileId), 404, std::nullopt},
        {"GET", liveContent + "/", 404, std::nullopt},
        {"GET", liveContent + "/more", 404, std::nullopt},
        {"GET", live, 404, std::nullopt},
        {"GET", live + "/", 404, std::nullopt},
        {"GET", escapedKey + contentPath(small), 404, std::nullopt},
        {"GET", live + "%2Fapi/v1/files/" + small + "/content", 404, std::nullopt},
        {"GET", "/%zz", 400, std::nullopt},
    };
    PlainHttpClient client(proxy.port);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // If the proxy closed the connection after the previous answer, a fresh one is opened.
        if (!client.connected())
            client = PlainHttpClient(proxy.port);
        const auto response = client.request(c.method, c.target);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        const auto paths = upstreamPaths();
        if (c.upstream) {
            // A forwarded case causes exactly one upstream request, with no retry or extra
            // request.
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_EQ(paths[0], *c.upstream);
        } else {
            EXPECT_TRUE(paths.empty());
            EXPECT_EQ(response->bodyBytes, 0u); // the proxy's own answers are empty
        }
        if (c.status == 405) {
            EXPECT_EQ(response->header("Allow"), "GET, HEAD");
        }
        if (c.method == "HEAD") {
            // HEAD carries the NAS's length for the small file but no body bytes.
            EXPECT_EQ(response->header("Content-Length"), std::to_string(FakeNasRoutes::smallFileSize));
            EXPECT_EQ(response->bodyBytes, 0u);
        }
        if (c.status == 200 && c.method == "GET" && c.upstream && c.upstream->starts_with("/api/v1/files/")) {
            EXPECT_TRUE(response->bodyBytes == FakeNasRoutes::smallFileSize && isGenerated(response->body, 0));
        }
    }
}

TEST_F(LoopbackTest, HandoffKeysLiveAtMostFourHoursAndTheOldestMakesWay)
{
    const std::string small(FakeNasRoutes::smallFileId);
    // The expiry asks for a day, yet the key stops working at four hours, so the lifetime is
    // capped.
    const std::string dayAhead = handoff(small, 24h) + contentPath(small);
    PlainHttpClient client(proxy.port);
    EXPECT_EQ(client.request("HEAD", dayAhead)->status, 200);
    now += 4h - 1s;
    EXPECT_EQ(client.request("HEAD", dayAhead)->status, 200);
    now += 1s;
    // At exactly four hours past the handoff the key is refused, one second earlier it still
    // worked.
    EXPECT_EQ(client.request("HEAD", dayAhead)->status, 404);

    const std::string first = handoff(small) + contentPath(small);
    // Together with first, this loop fills the table to handoffMaxEntries keys without evicting
    // any.
    for (std::size_t i = 1; i < handoffMaxEntries; ++i)
        handoff(small);
    EXPECT_EQ(client.request("HEAD", first)->status, 200);
    const std::string last = handoff(small) + contentPath(small); // the 1025th
    EXPECT_EQ(client.request("HEAD", first)->status, 404);
    EXPECT_EQ(client.request("HEAD", last)->status, 200);
}

TEST_F(LoopbackTest, StreamsFilesRangesAndUnsizedBodies)
{
    PlainHttpClient client(proxy.port);
    const std::string large = base() + contentPath(FakeNasRoutes::largeFileId);

    std::uint64_t offset = 0;
    bool same = true;
    // The callback checks each streamed piece as it arrives, carrying offset across pieces.
    const auto whole = client.request("GET", large, {}, {}, [&](std::string_view piece) {
        for (const char c : piece)
            same = same && static_cast<std::uint8_t>(c) == FakeNasRoutes::fileByte(offset++);
    });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->bodyBytes, nas.routes().largeFileSize());
    EXPECT_EQ(whole->header("Content-Length"), std::to_string(nas.routes().largeFileSize()));
    // The NAS sent a length, so the proxy keeps it instead of using chunked framing.
    EXPECT_FALSE(whole->chunked);
    EXPECT_TRUE(same);

    // Inclusive bounds: 1065535 − 1000000 + 1 = 65536 bytes.
    const auto range = client.request("GET", large, {{"Range", "bytes=1000000-1065535"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->header("Content-Range"), "bytes 1000000-1065535/" + std::to_string(nas.routes().largeFileSize()));
    EXPECT_EQ(range->body.size(), 65536u);
    EXPECT_TRUE(isGenerated(range->body, 1000000));

    const auto head = client.request("HEAD", large);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("Content-Length"), std::to_string(nas.routes().largeFileSize()));
    EXPECT_EQ(head->bodyBytes, 0u);

    // The NAS sends the listing without a length: the proxy frames it in chunks.
    const auto listing = client.request("GET", base() + "/api/v1/files?path=%2F");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->chunked);
    EXPECT_EQ(nlohmann::json::parse(listing->body)["items"].size(), 2u);
    EXPECT_TRUE(client.connected()); // one keep-alive connection carried all four
}

TEST_F(LoopbackTest, StreamsRequestBodiesUpAndDropsHopAndForwardingFields)
{
    PlainHttpClient client(proxy.port);
    // Bytes depend on the offset and on offset/1000, so a shifted or repeated piece changes the
    // hash.
    const auto byteAt = [](std::uint64_t offset) { return static_cast<char>((offset * 7 + offset / 1000) & 0xFF); };
    constexpr std::size_t pieces = 64;
    constexpr std::size_t pieceSize = 64 * 1024;
    std::string expected(pieces * pieceSize, '\0');
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = byteAt(i);

    // 64 pieces of 64 KiB make 4 MiB, sent piece by piece; the echo route reports the size and
    // hash that arrived.
    const auto uploaded = client.upload(base() + "/api/v1/echo", pieces, pieceSize, byteAt);
    ASSERT_TRUE(uploaded);
    const auto echo = nlohmann::json::parse(uploaded->body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body_bytes"], expected.size());
    EXPECT_EQ(echo["body_sha256"], sha256Hex(expected));

    // Connection names X-Hop-Secret, which must vanish as a hop field along with Connection,
    // Keep-Alive and every forwarding field.
    const auto fields = client.request("GET", base() + "/api/v1/echo",
                                       {{"Authorization", "Bearer access-token"},
                                        {"X-Request-ID", "req-1"},
                                        {"Connection", "X-Hop-Secret"},
                                        {"X-Hop-Secret", "1"},
                                        {"Keep-Alive", "timeout=5"},
                                        {"Forwarded", "for=10.0.0.1"},
                                        {"X-Forwarded-For", "10.0.0.1"},
                                        {"X-Forwarded-Host", "evil"},
                                        {"X-Forwarded-Proto", "http"}});
    ASSERT_TRUE(fields);
    const auto received = nlohmann::json::parse(fields->body);
    // The authority and https scheme are the proxy's own, not taken from the client's request.
    EXPECT_EQ(received["authority"], "kestrova-p2p");
    EXPECT_EQ(received["scheme"], "https");
    std::vector<std::string> names;
    for (const auto &pair : received["headers"])
        names.push_back(pair[0]);
    // Only the end-to-end fields remain, lowercased and in their original order.
    EXPECT_EQ(names, (std::vector<std::string>{"authorization", "x-request-id"}));
}

TEST_F(LoopbackTest, RequestBodiesOfEveryLengthArriveWholeOneAfterAnother)
{
    // Lengths around the proxy's 64 KiB pieces, and one past the 4 MiB the
    // stream keeps unacknowledged, so that acknowledged pieces' buffers are
    // filled again with shorter content; on one connection, one after another,
    // chunked (through the parser) and with a length (read past the parser;
    // the head and the body's first bytes arrive in one write).
    struct Case {
        std::size_t pieces;
        std::size_t pieceSize;
    };
    // 81 × 65537 = 5,308,497 bytes, past 4 MiB (4,194,304). It runs first and again last, after
    // the shorter cases have refilled reused buffers.
    const Case cases[] = {{81, 65537}, {1, 1}, {1, 65535}, {1, 65536}, {1, 65537}, {3, 100000}, {81, 65537}};
    PlainHttpClient client(proxy.port);
    for (const bool chunked : {true, false}) {
        for (const auto &[pieces, pieceSize] : cases) {
            SCOPED_TRACE(std::to_string(pieces) + " x " + std::to_string(pieceSize) + (chunked ? " chunked" : ""));
            const auto byteAt = [pieceSize](std::uint64_t offset) {
                // pieceSize is mixed in so each case's bytes differ, and stale bytes left by an
                // earlier case would change the hash.
                return static_cast<char>((offset * 13 + offset / 4099 + pieceSize) & 0xFF);
            };
            std::string expected(pieces * pieceSize, '\0');
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = byteAt(i);
            const auto uploaded = chunked ? client.upload(base() + "/api/v1/echo", pieces, pieceSize, byteAt)
                                          : client.request("POST", base() + "/api/v1/echo", {}, expected);
            ASSERT_TRUE(uploaded);
            const auto echo = nlohmann::json::parse(uploaded->body);
            EXPECT_EQ(echo["body_bytes"], expected.size());
            EXPECT_EQ(echo["body_sha256"], sha256Hex(expected));
        }
    }
}

TEST_F(LoopbackTest, BodiesTravelInDatagramsAsLargeAsQuicAllowsOncePathMtuProbesPass)
{
    // QUIC starts at 1200-byte datagrams and probes for more; loopback
    // carries any size, so both sides must go past the minimum, up to the
    // QUIC default maximum.
    constexpr std::size_t quicMinimum = 1200;
    constexpr std::size_t quicDefaultMaximum = 1452;
    PlainHttpClient client(proxy.port);
    const auto probed = [&] {
        return nas.server().largestDatagramSent() > quicMinimum && nas.server().largestDatagramReceived() > quicMinimum;
    };
    // Each round moves a large download and a 1 MiB upload. Rounds stop once both directions
    // exceed the minimum, with at most 20.
    for (int round = 0; round < 20 && !probed(); ++round) {
        const auto download = client.request("GET", base() + contentPath(FakeNasRoutes::largeFileId));
        ASSERT_TRUE(download);
        const auto upload = client.upload(base() + "/api/v1/echo", 16, 64 * 1024, [](std::uint64_t) { return 'x'; });
        ASSERT_TRUE(upload);
    }
    EXPECT_GT(nas.server().largestDatagramSent(), quicMinimum);
    // Even on loopback, neither side may go past the QUIC default maximum.
    EXPECT_LE(nas.server().largestDatagramSent(), quicDefaultMaximum);
    EXPECT_GT(nas.server().largestDatagramReceived(), quicMinimum);
    EXPECT_LE(nas.server().largestDatagramReceived(), quicDefaultMaximum);
}

TEST_F(LoopbackTest, CarriesManyExchangesAtOnceAndSurvivesAClientThatLeaves)
{
    // A player that stops reading halfway and hangs up.
    {
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), proxy.port});
        const std::string request = "GET " + base() + contentPath(FakeNasRoutes::largeFileId)
                                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(request));
        std::vector<char> some(256 * 1024);
        // Only 256 KiB of the large file is read. Leaving the scope then closes the socket with
        // the rest unread.
        boost::asio::read(socket, boost::asio::buffer(some));
    }

    // Sixteen clients at once, eight requests each: more streams over the
    // session than the NAS allows at first, so its stream credit must grow.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&, i] {
            PlainHttpClient client(proxy.port);
            for (int j = 0; j < 8; ++j) {
                // Each client asks for 10000-byte ranges at distinct offsets i*1000 + j, so every
                // answer can be checked against the generated bytes.
                const auto range = "bytes=" + std::to_string(i * 1000 + j) + "-" + std::to_string(i * 1000 + j + 9999);
                const auto response = client.request("GET", base() + contentPath(FakeNasRoutes::largeFileId),
                                                     {{"Range", range}});
                if (response && response->status == 206 && isGenerated(response->body, i * 1000 + j))
                    ++answered;
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    // All 128 exchanges must succeed after the abandoned download, so the proxy and the session
    // outlived it.
    EXPECT_EQ(answered, 16 * 8);
}

TEST_F(LoopbackTest, AsksForTheBodyOfARequestThatExpectsToContinue)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), proxy.port});
    const std::string head = "POST " + base() + "/api/v1/echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(head));
    boost::asio::streambuf received;
    // The proxy itself sends the interim 100 before any body byte is written.
    boost::asio::read_until(socket, received, "\r\n\r\n");
    std::string interim(boost::asio::buffers_begin(received.data()), boost::asio::buffers_end(received.data()));
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    received.consume(received.size());
    boost::asio::write(socket, boost::asio::buffer(std::string("hello")));
    boost::system::error_code ec;
    // Reading goes on until the echo reports five bytes or a read fails.
    while (!ec && std::string(boost::asio::buffers_begin(received.data()), boost::asio::buffers_end(received.data()))
                          .find("\"body_bytes\":5") == std::string::npos)
        boost::asio::read(socket, received, boost::asio::transfer_at_least(1), ec);
    EXPECT_FALSE(ec);
    const auto requests = nas.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    for (const auto &[name, value] : requests[0].headers)
        EXPECT_NE(name, "expect");
}

TEST_F(LoopbackTest, AnswersBadGatewayWhenTheNasIsGoneAndRefusesConnectionsOnceClosed)
{
    // With the H3 client closed nothing can be forwarded; the proxy still answers, with 502 and an
    // empty body.
    nas.closeClient();
    PlainHttpClient client(proxy.port);
    const auto response = client.request("GET", base() + "/api/v1/health");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 502);
    EXPECT_EQ(response->bodyBytes, 0u);

    proxy.loopback->close();
    proxy.loopback.reset();
    // Once closed and reset, the port takes no new connections, and the kept-alive client's next
    // request fails too.
    EXPECT_FALSE(PlainHttpClient(proxy.port).connected());
    EXPECT_FALSE(client.request("GET", base() + "/api/v1/health"));
}

} // namespace
} // namespace ksv
