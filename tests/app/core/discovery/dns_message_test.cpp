/*
 * Tests the DNS message codec used for discovery: decoding a hand-built response that uses name
 * compression, encoding a standard query, escaping dots inside labels, and refusing names that are
 * too long. A table of malformed messages, every truncation of the good response, and seeded
 * random corruption all must end in DnsDecodeError, never in a crash, a hang or another exception.
 * The helpers build the test messages as raw bytes with offsets noted in comments, so compression
 * pointers in the data can target known positions.
 */
#include "core/discovery/dns_message.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kestrova {
namespace {

// A response written by hand: a PTR answer whose target and the SRV, TXT and
// A records after it all use compression pointers into earlier names.
QByteArray handWrittenResponse()
{
    QByteArray m;
    // Header whose counts give the one answer and three additional records that the decode test
    // expects.
    m += QByteArray::fromHex("1234 8400 0000 0001 0000 0003");
    // 12: _kestrova._tcp.local PTR -> Office._kestrova._tcp.local
    m += QByteArray::fromHex("095f6b657374726f7661 045f746370 056c6f63616c 00");
    m += QByteArray::fromHex("000c 0001 00000078 0009");
    m += QByteArray::fromHex("064f6666696365 c00c"); // 44: "Office" + pointer to 12
    // 53: SRV of Office… (name = pointer to 44), target at 71: nas + pointer to "local" at 27
    m += QByteArray::fromHex("c02c 0021 8001 00000078 000c 0000 0000 1b9e 036e6173 c01b");
    // 77: TXT with two strings
    m += QByteArray::fromHex("c02c 0010 8001 00000078 0016");
    // Each TXT string is a length byte followed by its text; explicit sizes keep the length byte,
    // e.g. 1 + 12 characters = 13 for the first string.
    m += QByteArray("\x0c""device_id=ab", 13) + QByteArray("\x08""name=Box", 9);
    // 111: A of nas.local (pointer to the SRV target at 71)
    m += QByteArray::fromHex("c047 0001 8001 00000078 0004 c0a80114");
    return m;
}

TEST(DnsMessage, DecodesCompressedAnswers)
{
    // Decoding follows every compression pointer, so names spread across earlier records come out
    // whole.
    const DnsMessage message = DnsMessage::decode(handWrittenResponse());
    EXPECT_TRUE(message.isResponse());
    EXPECT_EQ(message.id, 0x1234);
    ASSERT_EQ(message.answers.size(), 1);
    ASSERT_EQ(message.additionals.size(), 3);

    const DnsRecord &ptr = message.answers[0];
    EXPECT_EQ(ptr.name, "_kestrova._tcp.local");
    ASSERT_NE(ptr.ptrTarget(), nullptr);
    EXPECT_EQ(*ptr.ptrTarget(), "Office._kestrova._tcp.local");

    const DnsRecord &srv = message.additionals[0];
    EXPECT_EQ(srv.name, "Office._kestrova._tcp.local");
    EXPECT_EQ(srv.cls, dnsClassIn); // cache-flush bit dropped
    ASSERT_NE(srv.srv(), nullptr);
    EXPECT_EQ(srv.srv()->port, 7070);
    EXPECT_EQ(srv.srv()->target, "nas.local");

    ASSERT_NE(message.additionals[1].txt(), nullptr);
    EXPECT_EQ(*message.additionals[1].txt(), QStringList({"device_id=ab", "name=Box"}));

    const DnsRecord &a = message.additionals[2];
    EXPECT_EQ(a.name, "nas.local");
    ASSERT_NE(a.a(), nullptr);
    EXPECT_EQ(a.a()->dotted(), "192.168.1.20");
}

TEST(DnsMessage, EncodesAStandardQuery)
{
    const QByteArray query = DnsMessage::encodeQuery(0x0102, {{"_kestrova._tcp.local", dnstype::ptr, dnsClassIn}});
    // The expected bytes are the 12-byte header followed by the encoded question.
    EXPECT_EQ(query.toHex(), QByteArray("010200000001000000000000"
                                        "095f6b657374726f7661045f746370056c6f63616c00000c0001")
                                 .replace(" ", ""));
    // Round trip: the query decodes back to the same question name and is not flagged as a
    // response.
    const DnsMessage back = DnsMessage::decode(query);
    ASSERT_EQ(back.questions.size(), 1);
    EXPECT_EQ(back.questions[0].name, "_kestrova._tcp.local");
    EXPECT_FALSE(back.isResponse());
}

TEST(DnsMessage, DotsInsideALabelSurviveAsEscapes)
{
    const QString name = QStringLiteral("Box v1\\.2._kestrova._tcp.local");
    const QByteArray query = DnsMessage::encodeQuery(1, {{name, dnstype::srv, dnsClassIn}});
    // The escaped dot becomes a plain byte inside one 8-byte label, and decoding escapes it again.
    EXPECT_TRUE(query.contains(QByteArray("\x08""Box v1.2", 9)));
    EXPECT_EQ(DnsMessage::decode(query).questions[0].name, name);
}

TEST(DnsMessage, RefusesNamesThatCannotBeWritten)
{
    // A 64-character label exceeds the 63-byte label limit; nine 30-character labels joined by
    // dots make 278 characters, over the 255-byte name limit.
    EXPECT_THROW(DnsMessage::encodeQuery(1, {{QString(64, u'a') + ".local", dnstype::a, dnsClassIn}}), DnsDecodeError);
    QStringList labels(9, QString(30, u'b'));
    EXPECT_THROW(DnsMessage::encodeQuery(1, {{labels.join(u'.'), dnstype::a, dnsClassIn}}), DnsDecodeError);
}

QByteArray header(int questions, int answers)
{
    QByteArray h = QByteArray::fromHex("0000 8400");
    for (int count : {questions, answers, 0, 0}) {
        // Counts are written big-endian as two bytes each: questions, answers, then two zero
        // sections.
        h.append(char(count >> 8));
        h.append(char(count & 0xff));
    }
    return h;
}

TEST(DnsMessage, MalformedMessagesFailCleanly)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Each case hits a different guard: short header, a count promising more data than there is,
    // pointers to themselves, forward or out of range, pointer loops, reserved label types,
    // lengths past the end, names over 255 bytes, and record data that overruns its declared
    // length.
    const QList<Case> cases = {
        {"shorter than a header", QByteArray::fromHex("0000 8400 0000")},
        {"answer count without answers", header(0, 1)},
        {"pointer to itself", header(1, 0) + QByteArray::fromHex("c00c 000c 0001")},
        {"pointer forward", header(1, 0) + QByteArray::fromHex("c010 000c 0001 0161 00")},
        {"two pointers in a loop",
         header(1, 0) + QByteArray::fromHex("0161 c010 0000") + QByteArray::fromHex("0162 c00c")},
        {"label then pointer back onto itself", header(1, 0) + QByteArray::fromHex("0161 c00c 000c 0001")},
        {"pointer past the end", header(1, 0) + QByteArray::fromHex("c0ff")},
        {"pointer cut in half", header(1, 0) + QByteArray::fromHex("c0")},
        {"label longer than the message", header(1, 0) + QByteArray::fromHex("3f61 62")},
        {"extended label type", header(1, 0) + QByteArray::fromHex("4161 00 000c 0001")},
        {"name over 255 bytes", header(1, 0) + QByteArray(5, 'x').replace("x", char(63) + QByteArray(63, 'x')) +
                                     QByteArray::fromHex("00 000c 0001")},
        {"record data past the end", header(0, 1) + QByteArray::fromHex("00 0001 0001 00000078 0010 7f000001")},
        {"A record of five bytes", header(0, 1) + QByteArray::fromHex("00 0001 0001 00000078 0005 7f00000101")},
        {"TXT string past its record",
         header(0, 1) + QByteArray::fromHex("00 0010 0001 00000078 0003 056162") + QByteArray("cdef")},
        {"SRV target past its record",
         header(0, 1) + QByteArray::fromHex("00 0021 0001 00000078 0007 0000 0000 1b9e 0361") + QByteArray("bc\0", 3)},
        {"PTR target pointing into its own data",
         header(0, 1) + QByteArray::fromHex("00 000c 0001 00000078 0002 c017")},
    };
    for (const Case &c : cases)
        EXPECT_THROW(DnsMessage::decode(c.bytes), DnsDecodeError) << c.what;
}

TEST(DnsMessage, EveryTruncationOfAnAnswerFails)
{
    const QByteArray full = handWrittenResponse();
    // Every proper prefix fails, so the decoder checks bounds at each read up to the last byte.
    for (qsizetype length = 0; length < full.size(); ++length)
        EXPECT_THROW(DnsMessage::decode(full.left(length)), DnsDecodeError) << "cut at " << length;
}

TEST(DnsMessage, RandomCorruptionNeverCrashesOrHangs)
{
    const QByteArray full = handWrittenResponse();
    // A fixed seed keeps the same corruptions on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes = full;
        // Between one and four random bytes are overwritten each round.
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        // Only DnsDecodeError is caught here; any other exception fails the test, and a crash or
        // hang fails the run.
        try {
            DnsMessage::decode(bytes);
        } catch (const DnsDecodeError &) {
        }
    }
}

TEST(DnsMessage, NamesCompareWithoutCaseOrTrailingDot)
{
    // Names compare without regard to case, and a trailing dot is ignored.
    EXPECT_TRUE(sameDnsName("_Kestrova._TCP.local.", "_kestrova._tcp.local"));
    EXPECT_FALSE(sameDnsName("a.local", "b.local"));
}

} // namespace
} // namespace kestrova
