/*
 * Tests SseFramer, which turns server-sent-event bytes into JSON objects, one per event whose last
 * data line is a JSON object. frame feeds a list of reads to one framer, collects the events feed
 * returns, and then calls finish. The cases cover line endings, trimming, dropped data, splits at
 * any byte, invalid UTF-8, and the cap on how much the framer will hold.
 */
#include "core/http/sse_framer.h"
#include "support/deep_json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {
namespace {

std::vector<Json> frame(const std::vector<QByteArray> &reads)
{
    SseFramer framer;
    std::vector<Json> events;
    for (const auto &bytes : reads)
        for (auto &event : framer.feed(bytes))
            events.push_back(std::move(event));
    // finish is called for its checks only: a stream that stops partway through a UTF-8 sequence
    // throws here.
    framer.finish();
    return events;
}

Json typed(const char *type)
{
    return Json{{"type", type}};
}

TEST(SseFramerTest, FramesEventsAsTheStreamRulesSay)
{
    struct Case {
        const char *name;
        QByteArray body;
        std::vector<Json> events;
    };
    // Each case lists the whole stream as one read and the events it must produce. Data lines that
    // are malformed, are not objects, or are empty produce no event, and later events still come
    // through.
    const std::vector<Case> cases{
        {"one event", "data: {\"type\":\"a\"}\n\n", {typed("a")}},
        {"no blank line yet", "data: {\"type\":\"a\"}\n", {}},
        {"CRLF", "data: {\"type\":\"a\"}\r\n\r\n", {typed("a")}},
        {"CR alone", "data: {\"type\":\"a\"}\r\r", {typed("a")}},
        {"mixed endings", "data: {\"type\":\"a\"}\r\n\ndata:{\"type\":\"b\"}\r\rdata: {\"type\":\"c\"}\n\r\n", {typed("a"), typed("b"), typed("c")}},
        {"second data line wins", "data: {\"type\":\"a\"}\ndata: {\"type\":\"b\"}\n\n", {typed("b")}},
        {"blank line first", "\n\ndata: {\"type\":\"a\"}\n\n", {typed("a")}},
        {"comments and fields keep the data", "data: {\"type\":\"a\"}\n: keep-alive\nevent: x\nid: 7\nretry: 10\n\n", {typed("a")}},
        {"white space trimmed", "   data:   {\"type\":\"a\"}   \n \t \n", {typed("a")}},
        {"malformed JSON dropped, stream goes on", "data: {oops\n\ndata: {\"type\":\"a\"}\n\n", {typed("a")}},
        {"not an object dropped", "data: [1,2]\n\ndata: \"text\"\n\ndata: 3\n\n", {}},
        {"empty data is no data", "data:\n\ndata:   \n\n", {}},
        {"data: after trimming only", "  data: {\"type\":\"a\"}\n\n", {typed("a")}},
        {"field name is case-sensitive", "Data: {\"type\":\"a\"}\n\n", {}},
        {"pending data cleared after an event", "data: {\"type\":\"a\"}\n\n\n\n", {typed("a")}},
        {"unicode", "data: {\"type\":\"caf\xc3\xa9\"}\n\n", {Json{{"type", "caf\xc3\xa9"}}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame({c.body}), c.events) << c.name;
}

TEST(SseFramerTest, EventsSplitAtEveryByteBoundaryFrameTheSame)
{
    // Mixes multibyte UTF-8 with CRLF, CR-only and LF endings, so cuts fall inside characters and
    // between a CR and its LF.
    const QByteArray body = "data: {\"type\":\"file:created\",\"name\":\"\xe2\x82\xac\xf0\x9f\x98\x80\"}\r\n\r\n"
                            ": ping\r"
                            "data: {\"type\":\"drive:error\"}\r\r"
                            "data: {\"type\":\"x\"}\n\n";
    const auto whole = frame({body});
    ASSERT_EQ(whole.size(), 3u);
    // Every split into two reads must give the same three events as the whole body, and so must
    // one byte per read.
    for (qsizetype cut = 1; cut < body.size(); ++cut)
        EXPECT_EQ(frame({body.left(cut), body.mid(cut)}), whole) << "cut at " << cut;
    std::vector<QByteArray> bytes;
    for (const char c : body)
        bytes.emplace_back(1, c);
    EXPECT_EQ(frame(bytes), whole) << "one byte per read";
}

// An event nested deeper than the JSON cap (100,000 levels fit in the
// framer's buffer) is dropped like malformed data, and the stream goes on; one
// at the cap is an event.
TEST(SseFramerTest, AnEventNestedTooDeeplyIsDroppedLikeMalformedData)
{
    using testing::nestedIn;
    const std::string deep = nestedIn(R"({"type":"a","data":)", testing::hostileJsonDepth, "}");
    const std::string atCap = nestedIn(R"({"type":"b","data":)", json::maxDepth - 1, "}");
    // The deep event must fit within the buffer cap, so it is dropped for its depth and not
    // refused for its length.
    ASSERT_LT(qsizetype(deep.size()), SseFramer::maxBufferedLength);
    const auto events = frame({QByteArray::fromStdString("data: " + deep + "\n\n"),
                               QByteArray::fromStdString("data: " + atCap + "\n\n"), "data: {\"type\":\"c\"}\n\n"});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["type"], "b");
    EXPECT_EQ(json::compactUtf8(events[0]), atCap);
    EXPECT_EQ(events[1], typed("c"));
}

TEST(SseFramerTest, BytesThatAreNotUtf8FailTheStream)
{
    // Invalid UTF-8 throws from feed itself, whether inside a data line or on its own.
    for (const QByteArray &bad : {QByteArray("data: \xff\n\n"), QByteArray("data: \xc0\xaf\n\n"), QByteArray("\xed\xa0\x80")}) {
        SseFramer framer;
        EXPECT_THROW(framer.feed(bad), SseFramingError);
    }
    SseFramer cutOff;
    // A sequence cut at the end of a read may still be completed by the next one, so feed accepts
    // it; only finish, with no more bytes to come, throws.
    EXPECT_NO_THROW(cutOff.feed("data: \xe2\x82"));
    EXPECT_THROW(cutOff.finish(), SseFramingError);
}

// Feeds `body` in reads of 4 KiB, as a peer streaming it would.
struct Streamed {
    // Whether feed threw, the largest bufferedLength seen after any read, and how many events were
    // returned.
    bool refused = false;
    qsizetype mostHeld = 0;
    std::size_t events = 0;
};

Streamed stream(const QByteArray &body)
{
    SseFramer framer;
    Streamed outcome;
    // Reads stop at the first refusal, so mostHeld shows what the framer held up to that point.
    for (qsizetype at = 0; at < body.size() && !outcome.refused; at += 4096) {
        try {
            outcome.events += framer.feed(body.mid(at, 4096)).size();
        } catch (const SseFramingError &) {
            outcome.refused = true;
        }
        outcome.mostHeld = std::max(outcome.mostHeld, framer.bufferedLength());
    }
    return outcome;
}

TEST(SseFramerTest, HoldsAtMostItsCapAndRefusesAStreamThatNeedsMore)
{
    constexpr qsizetype cap = SseFramer::maxBufferedLength;
    // The data line is exactly lineLength long, head plus filler plus the two closing bytes, and
    // it is followed by a blank line. For example, event(cap) has a data line of exactly the cap.
    const auto event = [](qsizetype lineLength) {
        const QByteArray head = "data: {\"type\":\"a\",\"pad\":\"";
        return head + QByteArray(lineLength - head.size() - 2, 'x') + "\"}\n\n";
    };
    struct Case {
        const char *name;
        QByteArray body;
        bool refused;
        std::size_t events;
    };
    // The two-byte case sends 2 × cap bytes without being refused, so the cap counts characters,
    // not bytes. In the pending case the half-cap event lacks its final newline, so its data is
    // still held when a comment line of cap/2 + 12 characters arrives, and together they pass the
    // cap.
    const std::vector<Case> cases{
        {"a line of exactly the cap", ": " + QByteArray(cap - 2, 'x') + "\n", false, 0},
        {"lines of the cap, one after another", (QByteArray(cap, 'x') + "\r\n").repeated(3), false, 0},
        {"an event whose data line fills the cap", event(cap) + event(cap), false, 2},
        {"one character past the cap", QByteArray(cap + 1, 'x'), true, 0},
        {"an endless line", QByteArray(4 * cap, 'x'), true, 0},
        {"an endless line after an event", event(100) + QByteArray(2 * cap, 'x'), true, 1},
        {"pending data and the next line together",
         event(cap / 2).chopped(1) + ": " + QByteArray(cap / 2 + 10, 'x'), true, 0},
        {"two-byte characters count once", QByteArray("\xc3\xa9").repeated(cap) + "\n", false, 0},
    };
    for (const auto &c : cases) {
        const Streamed outcome = stream(c.body);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_LE(outcome.mostHeld, cap) << c.name;
        EXPECT_EQ(outcome.events, c.events) << c.name;
    }
}

} // namespace
} // namespace kestrova
