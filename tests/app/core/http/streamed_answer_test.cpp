/*
 * Drives the HTTP client's streamed GET path against scripted local peers and a fake TLS file
 * server. It checks that bodies arrive byte for byte however they are framed or sliced, that a
 * connection is reused only after a body ends, and that cut, stalled, slow or redirected answers
 * end as expected. Each test builds an answer with the framing helpers and hands it to a peer. It
 * then awaits the response head and drains the stream with repeated next() calls until it yields
 * nothing or fails. Time-outs run on the fixture's virtual clock, so they move only when a test
 * advances it.
 */
#include "core/http/http1_connection.h"
#include "core/http/http_client.h"
#include "core/http/relayed_reply_source.h"
#include "core/http/response_stream.h"
#include "nas/fake_nas.h"
#include "nas/test_certificate_authority.h"
#include "nas/trusted_test_ca.h"
#include "support/run_task.h"
#include "support/scripted_http_peer.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslKey>
#include <QTest>

using namespace std::chrono_literals;

// Streamed answers to GET requests come over the client's own connections:
// these tests read them from peers that slice, frame, cut, stall or redirect
// them.
namespace kestrova {
namespace {

using Answer = testing::ScriptedHttpPeer::Answer;
using testing::ScriptedHttpPeer;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

// Fills a body whose bytes depend on their position, so a lost, repeated or reordered slice shows
// up as a mismatch. Byte 2, for example, is 262 truncated to char, which is 6. From byte 512 on, i
// >> 9 is at least 1 and is xored into the low bits.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    return bytes;
}

// Frames the body with a Content-Length header, so the reader must stop after exactly that many
// bytes on a connection that stays open.
QByteArray sized(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// In chunks of 1,000 bytes and the rest, the first with an extension.
QByteArray chunked(const QByteArray &body)
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 1000) {
        const QByteArray chunk = body.mid(at, 1000);
        // Chunk sizes are written in hex, so a 5000-byte body gives five chunks headed 3e8. The
        // first is headed 3e8;name=value, and the parser must skip that extension.
        answer += QByteArray::number(chunk.size(), 16) + (at == 0 ? ";name=value" : "") + "\r\n" + chunk + "\r\n";
    }
    // The zero-size chunk is followed by a trailer field and the blank line that ends the message.
    return answer + "0\r\nX-Trailer: t\r\n\r\n";
}

// There is no length and no chunking, so the body ends only when the peer closes; the rows that
// use this framing pair it with Answer::Then::close.
QByteArray untilClose(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
}

class StreamedAnswerTest : public ::testing::Test {
protected:
    // Every request here asks for a stream rather than a buffered body, overriding whatever the
    // caller set.
    QCoro::Task<HttpResponse> get(const QString &url, RequestOptions options = {})
    {
        options.responseType = ResponseType::stream;
        return client->get(url, std::move(options));
    }

    // The whole body, however it came.
    QByteArray readAll(const HttpResponse &response)
    {
        QByteArray all;
        // next() is awaited until it yields no chunk, which marks the body's end.
        while (const auto chunk = runTask(response.stream()->next()))
            all += *chunk;
        return all;
    }

    testing::VirtualClock clock;
    // The client shares the fixture's virtual clock, so receive time-outs move only when a test
    // advances it.
    std::shared_ptr<HttpClient> client = HttpClient::create(clock);
};

TEST_F(StreamedAnswerTest, ABodyArrivesWholeHoweverItIsFramedAndSliced)
{
    struct Row {
        const char *name;
        QByteArray (*frame)(const QByteArray &);
        Answer::Then then;
    };
    // Each framing is paired with what the peer does after sending: it keeps the connection,
    // except for the until-close framing, where the close itself ends the body.
    const Row framings[] = {{"sized", sized, Answer::Then::keepConnection},
                            {"chunked", chunked, Answer::Then::keepConnection},
                            {"until close", untilClose, Answer::Then::close}};
    const QByteArray small = pattern(5000);
    // Three full read buffers plus 5 bytes, so the body ends 5 bytes into a fourth read.
    const QByteArray large = pattern(3 * Http1Connection::readBuffer + 5);
    // Slice sizes fall off buffer boundaries: 1 and 7 split the small body finely, while 4097 and
    // 65539 are just past 4096 and 65536.
    const std::pair<qsizetype, const QByteArray *> slicings[] = {{1, &small}, {7, &small}, {4097, &large}, {65539, &large}, {0, &large}};
    for (const Row &framing : framings) {
        for (const auto &[slice, body] : slicings) {
            ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::keepAlive);
            peer.answerWith({framing.frame(*body), slice, framing.then});
            qint64 received = 0;
            RequestOptions options;
            // Keeps the last reported count, which must equal the body size once the stream is
            // drained.
            options.onReceiveProgress = [&](qint64 done, qint64) { received = done; };
            // The path carries a percent-escape and a query, and both must reach the peer
            // unchanged.
            const HttpResponse response = runTask(get(peer.url(QStringLiteral("/files/a%20b?x=1")), options));
            EXPECT_EQ(response.statusCode, 200);
            const QByteArray read = readAll(response);
            EXPECT_EQ(read.size(), body->size()) << framing.name << " in slices of " << slice;
            EXPECT_TRUE(read == *body) << framing.name << " in slices of " << slice;
            EXPECT_EQ(received, body->size()) << framing.name;
            // Exactly one request head reaches each peer for each row.
            ASSERT_EQ(peer.heads().size(), 1);
            // The head is the request line plus a Host header with the peer's port, and nothing
            // else.
            EXPECT_EQ(peer.heads().front(), QByteArray("GET /files/a%20b?x=1 HTTP/1.1\r\nHost: 127.0.0.1:")
                                                + QByteArray::number(peer.port()) + "\r\n\r\n");
        }
    }
}

TEST_F(StreamedAnswerTest, AConnectionCarriesTheNextDownloadOnceTheBodyEnded)
{
    ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::keepAlive);
    // Two read buffers' worth, so each download takes more than one read before the connection is
    // free again.
    const QByteArray body = pattern(2 * Http1Connection::readBuffer);
    peer.answerWith({sized(body)});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readAll(runTask(get(peer.url(QStringLiteral("/f"))))), body);
    // Three downloads on one connection show that it was reused only after each body had been read
    // to its end.
    EXPECT_EQ(peer.connections(), 1);
}

// A body cut short is a failure, never a shorter download.
TEST_F(StreamedAnswerTest, APeerThatClosesMidBodyFailsTheRead)
{
    const QByteArray body = pattern(Http1Connection::readBuffer + 3);
    // There are three cuts. The sized and chunked answers each lose half the body's length from
    // their end. Chopping 5 bytes from the chunked answer removes the trailer's final t and the
    // blank line, so every data byte arrives but the message never finishes.
    const QByteArray cuts[] = {sized(body).chopped(body.size() / 2), chunked(body).chopped(body.size() / 2),
                               chunked(body).chopped(5)};
    for (const QByteArray &cut : cuts) {
        ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::keepAlive);
        peer.answerWith({cut, 0, Answer::Then::close});
        // The end may come before the caller sees the head, or while it reads.
        const auto read = startTask([](std::shared_ptr<HttpClient> client, QString url) -> QCoro::Task<qint64> {
            RequestOptions options;
            options.responseType = ResponseType::stream;
            auto answer = client->get(url, options);
            const HttpResponse response = co_await std::move(answer);
            qint64 total = 0;
            while (const auto chunk = co_await response.stream()->next())
                total += chunk->size();
            co_return total;
        }(client, peer.url(QStringLiteral("/f"))));
        // Either the awaited head or a later next() may throw; either way the task ends with that
        // error.
        ASSERT_TRUE(waitUntil([&] { return read->done; }));
        const auto error = read->errorAs<HttpError>();
        ASSERT_TRUE(error) << "ended as a whole body";
        EXPECT_EQ(error->type(), HttpErrorType::connectionError);
        EXPECT_FALSE(error->message().isEmpty());
    }
}

// A peer that sends part of the body and then nothing: the reader's cancel
// token, closing the stream, the client's forced close and the receive
// time-out each end the wait.
TEST_F(StreamedAnswerTest, AStalledBodyEndsByCancelCloseOrReceiveTimeOut)
{
    struct Row {
        const char *name;
        std::function<void(testing::VirtualClock &, HttpClient &, CancelToken &, ResponseStream &)> end;
        HttpErrorType expected;
    };
    // Each row ends the stalled read its own way; all rows except the time-out report cancel.
    const std::vector<Row> rows{
        {"cancel", [](auto &, auto &, CancelToken &token, auto &) { token.cancel(QStringLiteral("user left")); }, HttpErrorType::cancel},
        {"stream closed", [](auto &, auto &, auto &, ResponseStream &stream) { stream.close(); }, HttpErrorType::cancel},
        {"forced close", [](auto &, HttpClient &client, auto &, auto &) { client.close(true); }, HttpErrorType::cancel},
        {"receive time-out", [](testing::VirtualClock &clock, auto &, auto &, auto &) { clock.advance(60s); },
         HttpErrorType::receiveTimeout},
    };
    const QByteArray body = pattern(64 * 1024);
    for (const Row &row : rows) {
        ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::keepAlive);
        // The Content-Length counts the ten characters of the chopped suffix, so the peer sends
        // the full 64 KiB and then stalls, still owing ten bytes.
        peer.answerWith({sized(body + "never sent").chopped(10)});
        // Each row gets its own client, so the forced close leaves the fixture's client untouched.
        auto rowClient = HttpClient::create(clock);
        RequestOptions options;
        options.responseType = ResponseType::stream;
        // With 60 s allowed, the 59 s advance below must not end the read, while the time-out
        // row's further 60 s must.
        options.receiveTimeout = 60s;
        options.cancelToken = CancelToken::create();
        const HttpResponse response = runTask(rowClient->get(peer.url(QStringLiteral("/f")), options));
        QByteArray read;
        // Reads until the whole sent body is in hand; each call here is expected to yield a chunk.
        while (read.size() < body.size())
            read += *runTask(response.stream()->next());
        EXPECT_EQ(read, body) << row.name;
        auto next = startTask(response.stream()->next());
        // Gives the pending read 50 ms of real event processing before virtual time moves.
        QTest::qWait(50);
        // Just under the 60 s receive time-out, so the read must still be pending.
        clock.advance(59s);
        ASSERT_FALSE(next->done) << row.name;
        row.end(clock, *rowClient, *options.cancelToken, *response.stream());
        ASSERT_TRUE(waitUntil([&] { return next->done; })) << row.name;
        const auto error = next->errorAs<HttpError>();
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->type(), row.expected) << row.name;
    }
}

// A reader that does not read holds the peer back: the client takes no more
// than its read-ahead and the system's buffers, and the body still arrives
// whole once read.
TEST_F(StreamedAnswerTest, ASlowReaderHoldsThePeerBack)
{
    // At 64 MiB, the body is far larger than the read-ahead plus the 24 MiB allowed below for
    // system buffers.
    const QByteArray body = pattern(64 * 1024 * 1024);
    ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::keepAlive);
    peer.answerWith({sized(body)});
    const HttpResponse response = runTask(get(peer.url(QStringLiteral("/f"))));
    // Takes one chunk and then stops reading, leaving the rest for the peer to push against.
    QByteArray read = *runTask(response.stream()->next());
    QTest::qWait(300);
    // At most the read-ahead plus 24 MiB may have left the peer. For this 64 MiB body, more than
    // 40 MiB less the read-ahead must still be unsent.
    EXPECT_GT(peer.unsentBytes(), body.size() - RelayedReplySource::readAhead - 24 * 1024 * 1024);
    while (const auto chunk = runTask(response.stream()->next())) {
        // However long the reader paused, no chunk is larger than one read buffer.
        EXPECT_LE(chunk->size(), Http1Connection::readBuffer);
        read += *chunk;
    }
    EXPECT_TRUE(read == body);
}

TEST_F(StreamedAnswerTest, ABodyArrivesWholeOverTls)
{
    // A test CA issues the server's certificate, and the trust object lets the client accept it.
    testing::TestCertificateAuthority ca;
    testing::TrustedTestCa trust(ca);
    testing::FakeNas nas({}, ca.tls());
    const auto tokens = nas.issueTokens();
    // Three read buffers plus 11 bytes, so the TLS body also spans a partial fourth read.
    const QByteArray content = pattern(3 * Http1Connection::readBuffer + 11);
    const std::string id = nas.files().addFile("root", "tls.bin", content.toStdString());
    RequestOptions options;
    // The content request carries a bearer access token issued by the fake server.
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + tokens.access);
    const HttpResponse response = runTask(
        get(nas.baseUrl() + QStringLiteral("/api/v1/files/%1/content").arg(QString::fromStdString(id)), options));
    EXPECT_TRUE(nas.baseUrl().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(readAll(response) == content);
}

// Redirects are followed to the final answer, whose address the answer
// carries; credentials stay with their origin, and a loop ends.
TEST_F(StreamedAnswerTest, RedirectsAreFollowedWithoutHandingCredentialsToAnotherOrigin)
{
    const QByteArray body = pattern(100 * 1024);
    ScriptedHttpPeer first(ScriptedHttpPeer::Behaviour::keepAlive);
    ScriptedHttpPeer second(ScriptedHttpPeer::Behaviour::keepAlive);
    // The first hop is a 301 with a relative Location and a body of its own, which must not end up
    // in the final answer.
    first.answerWith({"HTTP/1.1 301 Moved\r\nLocation: /moved\r\nContent-Length: 3\r\n\r\nold"}, "/start");
    // The second hop points at the other peer, which has a different port and so is a different
    // origin.
    first.answerWith({"HTTP/1.1 307 Elsewhere\r\nLocation: " + second.url(QStringLiteral("/final")).toUtf8() + "\r\n\r\n"},
                     "/moved");
    second.answerWith({sized(body)}, "/final");
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer secret"));
    const HttpResponse response = runTask(get(first.url(QStringLiteral("/start")), options));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.realUri, QUrl(second.url(QStringLiteral("/final"))));
    EXPECT_TRUE(readAll(response) == body);
    // The first peer sees two heads, /start and the relative /moved; /moved still carries the
    // credential because it stays on the same origin.
    ASSERT_EQ(first.heads().size(), 2);
    EXPECT_TRUE(first.heads().at(1).startsWith("GET /moved HTTP/1.1\r\n"));
    EXPECT_TRUE(first.heads().at(1).contains("Authorization: Bearer secret\r\n"));
    ASSERT_EQ(second.heads().size(), 1);
    // The credential is dropped once the redirect leaves for the other port.
    EXPECT_FALSE(second.heads().front().contains("Authorization"));

    // An upper-case scheme in Location is still accepted as http.
    first.answerWith({"HTTP/1.1 302 Capitals\r\nLocation: HTTP://127.0.0.1:" + QByteArray::number(second.port())
                      + "/final\r\n\r\n"},
                     "/capitals");
    EXPECT_TRUE(readAll(runTask(get(first.url(QStringLiteral("/capitals"))))) == body);
}

// Counts request heads for one path; the trailing space keeps /f from also matching /final.
qsizetype requestsFor(const ScriptedHttpPeer &peer, const QByteArray &path)
{
    return std::count_if(peer.heads().begin(), peer.heads().end(),
                         [&](const QByteArray &head) { return head.startsWith("GET " + path + " "); });
}

QSslConfiguration serverTls(const testing::TestCertificateAuthority &ca)
{
    // Starts from the default configuration and adds the test CA's server certificate and its
    // elliptic-curve key; an unreadable file aborts the whole run.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certificate(ca.serverCertificatePath());
    QFile key(ca.serverKeyPath());
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        qFatal("cannot read the test server's certificate");
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    return tls;
}

// A loop, a step down from https to http and an address that is not http
// end the request; nothing of the last answer reaches the caller.
TEST_F(StreamedAnswerTest, ARedirectLoopDowngradeOrOtherSchemeFails)
{
    testing::TestCertificateAuthority ca;
    testing::TrustedTestCa trust(ca);
    ScriptedHttpPeer plain(ScriptedHttpPeer::Behaviour::keepAlive);
    // One plain and one TLS peer, so that a redirect can step down from https to http.
    ScriptedHttpPeer secure(ScriptedHttpPeer::Behaviour::keepAlive, serverTls(ca));
    plain.answerWith({sized("plain")}, "/plain");
    plain.answerWith({"HTTP/1.1 302 Again\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"}, "/loop");
    plain.answerWith({"HTTP/1.1 302 Away\r\nLocation: ftp://127.0.0.1/file\r\n\r\n"}, "/ftp");
    secure.answerWith({sized("secure")}, "/secure");
    secure.answerWith({"HTTP/1.1 302 Down\r\nLocation: " + plain.url(QStringLiteral("/plain")).toUtf8() + "\r\n\r\n"},
                      "/down");
    // The secure peer serves a direct request, so any failure below comes from the redirect rather
    // than from the TLS setup.
    EXPECT_EQ(readAll(runTask(get(secure.url(QStringLiteral("/secure"))))), "secure");

    // Each row gives a URL and the exact message its error must carry.
    const std::pair<QString, QString> rows[] = {
        {plain.url(QStringLiteral("/loop")), QStringLiteral("Too many redirects")},
        {secure.url(QStringLiteral("/down")), QStringLiteral("Insecure redirect")},
        {plain.url(QStringLiteral("/ftp")), QStringLiteral("Redirected to an unsupported address")},
    };
    for (const auto &[url, message] : rows) {
        auto redirected = startTask(get(url));
        ASSERT_TRUE(waitUntil([&] { return redirected->done; })) << url.toStdString();
        const auto error = redirected->errorAs<HttpError>();
        ASSERT_TRUE(error) << url.toStdString();
        EXPECT_EQ(error->type(), HttpErrorType::connectionError) << url.toStdString();
        EXPECT_EQ(error->message(), message);
    }
    // The downgrade is refused before any request reaches the plain target.
    EXPECT_EQ(requestsFor(plain, "/plain"), 0);
    // The loop is followed up to the redirect limit: the first request plus one more for each
    // allowed redirect.
    EXPECT_EQ(requestsFor(plain, "/loop"), QNetworkRequest().maximumRedirectsAllowed() + 1);
}

} // namespace
} // namespace kestrova
