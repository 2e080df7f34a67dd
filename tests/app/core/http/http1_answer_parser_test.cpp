/*
 * Tests Http1AnswerParser and http1RequestHead. readAll feeds an answer in slices, takes the body
 * after each one and signals the close when a row asks for it. Each row runs with slices of 1
 * byte, 3 bytes and the whole answer, so the result must not depend on where the bytes split.
 * Further tests check that body bytes pass through uncopied, that headers keep their order and
 * trimmed values, that broken answers throw Http1ProtocolError, and how a request head is written.
 */
#include "core/http/http1_answer_parser.h"
#include "core/http/http1_request_head.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct Read {
    int status = 0;
    QByteArray body;
    bool keepsConnection = false;
    QList<Http1AnswerParser::Header> headers;
};

// Feeds `answer` in slices of `step` bytes, then the close when asked.
Read readAll(const QByteArray &answer, qsizetype step, bool close)
{
    Http1AnswerParser parser;
    Read read;
    for (qsizetype at = 0; at < answer.size(); at += step) {
        parser.feed(answer.mid(at, step));
        // The body is drained after every slice, so the pieces taken must add up to the whole
        // body.
        read.body += parser.takeBody();
    }
    // The close is what ends an answer that gives no length.
    if (close)
        parser.finishAtClose();
    // Reported at this helper, on every row and slice size that calls it.
    EXPECT_TRUE(parser.isComplete());
    read.body += parser.takeBody();
    read.status = parser.status();
    read.keepsConnection = parser.keepsConnection();
    read.headers = parser.headers();
    return read;
}

TEST(Http1AnswerParserTest, ReadsAnswersHoweverTheirBytesAreSplit)
{
    struct Row {
        const char *name;
        QByteArray answer;
        bool endsAtClose;
        int status;
        QByteArray body;
        bool keepsConnection;
    };
    // The 204 row announces a length but expects no body. Interim 1xx answers are skipped. The
    // same length given twice is accepted. HTTP/1.0 keeps the connection only when keep-alive is
    // asked for.
    const std::vector<Row> rows{
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello", false, 200, "hello", true},
        {"bare line ends", "HTTP/1.1 201 Created\nContent-Length: 2\n\nok", false, 201, "ok", true},
        {"no reason phrase", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, 404, "", true},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=1\r\nabcd\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n", false,
         200, "abcd0123456789", true},
        {"interim answers skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n!",
         false, 200, "!", true},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, 200, "all of it", false},
        {"connection close", "HTTP/1.1 503 Busy\r\nConnection: Close\r\nContent-Length: 3\r\n\r\nbye", false, 503, "bye", false},
        {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, 200, "x", false},
        {"HTTP/1.0 keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx", false, 200, "x", true},
        {"no body on 204", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, 204, "", true},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok", false, 200, "ok", true},
    };
    for (const auto &row : rows) {
        // A step of the whole answer's size feeds it in one call.
        for (const qsizetype step : {qsizetype(1), qsizetype(3), row.answer.size()}) {
            const Read read = readAll(row.answer, step, row.endsAtClose);
            EXPECT_EQ(read.status, row.status) << row.name << " in slices of " << step;
            EXPECT_EQ(read.body, row.body) << row.name << " in slices of " << step;
            EXPECT_EQ(read.keepsConnection, row.keepsConnection) << row.name;
        }
    }
}

// Bytes that are all body, however the body is framed, are passed on as
// they came: a large body is not copied on its way through.
TEST(Http1AnswerParserTest, BytesThatAreAllBodyBecomeTheBodyUncopied)
{
    struct Row {
        const char *name;
        QByteArray head;
        QByteArray rest;
    };
    const std::vector<Row> rows{
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", ""},
        {"chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n", "\r\n0\r\n\r\n"},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\n", ""},
    };
    for (const Row &row : rows) {
        Http1AnswerParser parser;
        parser.feed(row.head);
        // These 8 bytes are exactly the body the head announced, or the 8-byte chunk in the
        // chunked row.
        const QByteArray body = QByteArray("abcdefgh");
        parser.feed(body);
        const QByteArray taken = parser.takeBody();
        EXPECT_EQ(taken, body) << row.name;
        // Equal data pointers show the taken array shares the buffer that was fed.
        EXPECT_EQ(taken.constData(), body.constData()) << row.name;
        parser.feed(row.rest);
        // Only the until-the-close row needs the close to finish.
        if (!parser.isComplete())
            parser.finishAtClose();
        EXPECT_TRUE(parser.isComplete()) << row.name;
    }
}

TEST(Http1AnswerParserTest, KeepsHeaderNamesAndTrimmedValuesInOrder)
{
    // Fed in slices of 7. The value's outer spaces are trimmed but the inner one is kept, an empty
    // value is allowed, and names keep their case.
    const Read read = readAll("HTTP/1.1 200 OK\r\nX-One:  a b \r\nx-two:\r\nContent-Length: 0\r\n\r\n", 7, false);
    const QList<Http1AnswerParser::Header> expected{{"X-One", "a b"}, {"x-two", ""}, {"Content-Length", "0"}};
    EXPECT_EQ(read.headers, expected);
}

TEST(Http1AnswerParserTest, RefusesBrokenAnswers)
{
    struct Row {
        const char *name;
        QByteArray answer;
        bool close;
    };
    // The cut rows fail only when the close comes. "More than the answer" has one byte beyond the
    // announced length. The long head never ends within maxHeadBytes.
    const std::vector<Row> rows{
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false},
        {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false},
        {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
        {"chunk longer than announced", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", false},
        {"more than the answer", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab", false},
        {"switching protocols unasked", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false},
        {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
        {"cut in the head", "HTTP/1.1 200 OK\r\nContent-", true},
        {"head too long", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(Http1AnswerParser::maxHeadBytes, 'a'), false},
    };
    for (const auto &row : rows) {
        Http1AnswerParser parser;
        // The throw may come from `feed` or from `finishAtClose`.
        EXPECT_THROW(
            {
                parser.feed(row.answer);
                if (row.close)
                    parser.finishAtClose();
            },
            Http1ProtocolError)
            << row.name;
    }
}

TEST(Http1RequestHeadTest, NamesTheTargetHostHeadersAndTheBodysLength)
{
    // The encoded slash in the path stays as it is, while the space in the query becomes %20. Host
    // keeps the explicit port.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:8443/api/v1/files/uploads/a%2Fb/pieces/3?x=1 2")));
    request.setRawHeader("Authorization", "Bearer t");
    request.setRawHeader("Content-Length", "1"); // the body's own length wins
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    // The Content-Length line is written from the length passed in, 8388608, after the request's
    // other headers.
    EXPECT_EQ(http1RequestHead(request, "PUT", 8388608),
              "PUT /api/v1/files/uploads/a%2Fb/pieces/3?x=1%202 HTTP/1.1\r\n"
              "Host: 127.0.0.1:8443\r\n"
              "Authorization: Bearer t\r\n"
              "Content-Type: application/octet-stream\r\n"
              "Content-Length: 8388608\r\n\r\n");

    // An IPv6 host keeps its brackets and an empty path becomes "/". Content-Length: 0 is still
    // written.
    QNetworkRequest bare(QUrl(QStringLiteral("https://[::1]")));
    EXPECT_EQ(http1RequestHead(bare, "POST", 0), "POST / HTTP/1.1\r\nHost: [::1]\r\nContent-Length: 0\r\n\r\n");
}

TEST(Http1RequestHeadTest, RefusesAHeaderThatWouldEndTheHeadEarly)
{
    // A CR LF pair, a bare LF and a NUL; the NUL row sets length 3 so the NUL stays in the value.
    for (const QByteArray &value : {QByteArray("a\r\nX-Injected: 1"), QByteArray("a\nb"), QByteArray("a\0b", 3)}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:1/x")));
        request.setRawHeader("X-Filename", value);
        EXPECT_THROW(http1RequestHead(request, "POST", 1), Http1ProtocolError) << value.toStdString();
    }
}

} // namespace
} // namespace kestrova
