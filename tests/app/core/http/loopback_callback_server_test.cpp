/*
 * Tests LoopbackCallbackServer, which accepts one kind of JSON POST on 127.0.0.1. The server
 * checks the POST with a predicate, answers over raw HTTP, and hands each accepted object to a
 * callback. exchange writes a request byte for byte over a plain socket and splits whatever comes
 * back until the server closes the connection. The cases cover the CORS origin on every answer,
 * preflight, the refusal statuses, body and head size limits, and closing.
 */
#include "core/http/loopback_callback_server.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

namespace kestrova {
namespace {

using testing::waitUntil;

// The origin the server is built with; every answer must echo it in Access-Control-Allow-Origin.
const QString origin = QStringLiteral("http://127.0.0.1:9999");

// The status code, the head without its blank line, and the body of one raw answer.
struct RawAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One exchange as a client writes it, byte for byte; the answer is read until
// the server closes the connection.
RawAnswer exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(request);
    socket.flush();
    QByteArray received;
    // Reads as bytes arrive until the server closes. A final read then collects anything that came
    // with the close.
    waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    received += socket.readAll();
    RawAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    answer.head = received.left(end);
    answer.body = received.mid(end + 4);
    // "HTTP/1.1 " is nine bytes, so the three-digit status starts at offset 9: "HTTP/1.1 200 OK"
    // gives 200.
    answer.status = received.mid(9, 3).toInt();
    return answer;
}

// Builds a POST whose Content-Length is the exact body size, so tests can vary only the body or
// the path.
QByteArray post(const QByteArray &body, const QByteArray &path = "/callback")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

class LoopbackCallbackServerTest : public ::testing::Test {
protected:
    LoopbackCallbackServerTest()
        : server(
              origin, [](const Json &object) { return object.value("state", "") == "s1"; },
              [this](const Json &object) { accepted.push_back(object); })
    {
        server.listen();
    }

    // accepted is declared before server, so it is built first and destroyed after the server
    // whose handler pushes into it.
    std::vector<Json> accepted;
    LoopbackCallbackServer server;
};

TEST_F(LoopbackCallbackServerTest, ListensOnLoopbackOnAPortTheSystemPicks)
{
    EXPECT_NE(server.port(), 0);
    QTcpSocket elsewhere;
    // Only 127.0.0.1: the port is not open on another loopback address.
    elsewhere.connectToHost(QStringLiteral("127.0.0.2"), server.port());
    EXPECT_FALSE(elsewhere.waitForConnected(1000));
}

TEST_F(LoopbackCallbackServerTest, AnAcceptedCallbackIsAnsweredOkThenHandedOver)
{
    const RawAnswer answer = exchange(server.port(), post(R"({"state":"s1","uid":"u"})"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"ok":true})");
    EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Origin: " + origin.toUtf8()));
    EXPECT_TRUE(answer.head.contains("Content-Type: application/json"));
    // The handover may come after the answer is written, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }));
    EXPECT_EQ(accepted[0]["uid"], "u");
}

TEST_F(LoopbackCallbackServerTest, APreflightIsAnsweredWithTheAllowedMethodAndHeader)
{
    const RawAnswer answer = exchange(server.port(), "OPTIONS /anything HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Origin: " + origin.toUtf8()));
    EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Methods: POST"));
    EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Headers: content-type"));
}

TEST_F(LoopbackCallbackServerTest, RefusalsCarryTheirStatusAndHandNothingOver)
{
    // Content problems get 403, an unknown path or method gets 404, and a body without a usable
    // length gets 413. That includes chunked encoding, no header at all, a non-numeric length, and
    // a length one byte over the limit.
    const struct {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"wrong state", post(R"({"state":"s2"})"), 403},
        {"not JSON", post("state=s1"), 403},
        {"not an object", post(R"(["s1"])"), 403},
        {"not UTF-8", post("{\"state\":\"s1\",\"uid\":\"\xff\xfe\"}"), 403},
        {"empty body", post(""), 403},
        {"another path", post(R"({"state":"s1"})", "/other"), 404},
        {"another method", "GET /callback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"chunked, no length",
         "POST /callback HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"state\":\"s1\"}\r\n0\r\n\r\n",
         413},
        {"no length at all", "POST /callback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"state\":\"s1\"}", 413},
        {"length not a number", "POST /callback HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", 413},
        {"one byte over", "POST /callback HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
    };
    for (const auto &c : cases) {
        const RawAnswer answer = exchange(server.port(), c.request);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Origin: " + origin.toUtf8())) << c.what;
    }
    // A short wait lets any stray handover land before checking that nothing was accepted.
    QTest::qWait(20);
    EXPECT_TRUE(accepted.empty());
}

TEST_F(LoopbackCallbackServerTest, ATenMebibyteBodyIsRefusedFromItsHeadBeforeAByteOfItIsSent)
{
    // The client sends only the head and waits: the answer must come without
    // the server waiting for, or reading, the body.
    const RawAnswer answer =
        exchange(server.port(), "POST /callback HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10485760\r\n\r\n");
    EXPECT_EQ(answer.status, 413);
    EXPECT_TRUE(accepted.empty());
}

TEST_F(LoopbackCallbackServerTest, ABodyOfExactlyTheLimitIsRead)
{
    const QByteArray prefix = R"({"state":"s1","pad":")";
    // Prefix, then filler, then the two closing bytes `"}` add up to exactly maxBodyBytes, and
    // that size is still accepted.
    const QByteArray body = prefix + QByteArray(LoopbackCallbackServer::maxBodyBytes - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), LoopbackCallbackServer::maxBodyBytes);
    EXPECT_EQ(exchange(server.port(), post(body)).status, 200);
}

TEST_F(LoopbackCallbackServerTest, AnEndlessHeadIsCutOff)
{
    QByteArray head = "POST /callback HTTP/1.1\r\n";
    // Each loop adds a 112-byte header line until the head is past maxHeadBytes. No blank line is
    // ever sent, so the head never ends and the server answers 431.
    while (head.size() <= LoopbackCallbackServer::maxHeadBytes)
        head += "X-Filler: " + QByteArray(100, 'y') + "\r\n";
    EXPECT_EQ(exchange(server.port(), head).status, 431);
}

TEST_F(LoopbackCallbackServerTest, ClosingDropsOpenConnectionsAndFreesThePort)
{
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(idle.waitForConnected(5000));
    // Only one of the ten declared body bytes is sent, so the connection stays open waiting for
    // the rest when the server is closed.
    idle.write("POST /callback HTTP/1.1\r\nContent-Length: 10\r\n\r\n{");
    idle.flush();
    QTest::qWait(20);
    const quint16 port = server.port();
    server.close();
    EXPECT_TRUE(waitUntil([&] {
        idle.readAll();
        return idle.state() == QAbstractSocket::UnconnectedState;
    }));
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The port was freed by close, so a new connection to it fails.
    EXPECT_FALSE(late.waitForConnected(1000));
}

} // namespace
} // namespace kestrova
