/*
 * Pins down the byte format that host instances exchange: a payload of paths, each ended by one
 * NUL and checked for strict UTF-8 on reading, and a frame that puts a tag and a big-endian length
 * in front of it. buildHandoverPayload stops at the first path that would push the payload past
 * handoverPayloadLimit. parseHandoverPayload drops bad pieces instead of failing the whole
 * payload.
 */
#include "handover_frame.h"
#include "handover_payload.h"

#include <gtest/gtest.h>

namespace kestrova::host {
namespace {

using namespace std::string_literals;

TEST(HandoverPayloadTest, PathsEachEndWithOneNulAndStopAtTheFirstThatDoesNotFit)
{
    EXPECT_EQ(buildHandoverPayload({}), "");
    EXPECT_EQ(buildHandoverPayload({"/a b/ü.jpg", "/c.mp3"}), "/a b/\xc3\xbc.jpg\0/c.mp3\0"s);

    const std::string big(600 * 1024, 'x');
    // Two paths of 600 KiB each cannot both fit, so the payload ends after the first big one;
    // "/after" is left out even though it alone would fit.
    const std::string payload = buildHandoverPayload({"/first", "/" + big, "/" + big, "/after"});
    EXPECT_EQ(payload, "/first\0/"s + big + '\0') << "the second big path and everything after it are left out";

    // limit-1 characters plus the NUL fill the limit exactly; one more character makes the first
    // path too long, so nothing is written at all.
    const std::string exact(handoverPayloadLimit - 1, 'y');
    EXPECT_EQ(buildHandoverPayload({exact}).size(), handoverPayloadLimit);
    EXPECT_EQ(buildHandoverPayload({exact + 'y'}), "");
}

TEST(HandoverPayloadTest, ReadsNulEndedValidPiecesOnly)
{
    struct Case {
        const char *what;
        std::string payload;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"three paths", "/a\0/b\0/c\0"s, {"/a", "/b", "/c"}},
        {"last piece without its NUL", "/a\0/b"s, {"/a"}},
        {"empty pieces", "\0/a\0\0"s, {"/a"}},
        {"invalid UTF-8 in one path", "/a\0/b\xff\0/c\0"s, {"/a", "/c"}},
        {"overlong slash", "/a\xc0\xaf\0/c\0"s, {"/c"}},
        {"surrogate", "/\xed\xa0\x80\0/c\0"s, {"/c"}},
        {"four-byte character", "/\xf0\x9f\x93\xb7.jpg\0"s, {"/\xf0\x9f\x93\xb7.jpg"}},
        {"beyond U+10FFFF", "/\xf4\x90\x80\x80\0"s, {}},
        {"truncated sequence", "/\xe2\x82\0"s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseHandoverPayload(c.payload), c.paths);
    }
}

TEST(HandoverPayloadTest, TheFrameHeaderIsTheTagAndTheLengthBigEndian)
{
    const std::string frame = encodeHandoverFrame("/a\0"s);
    // Four tag bytes, then the length 3 as 00 00 00 03, then the payload itself.
    EXPECT_EQ(frame, "KSOP\0\0\0\x03/a\0"s);
    const auto header = HandoverFrameHeader::decode(frame.data());
    EXPECT_EQ(header.tag, handoverTag);
    EXPECT_EQ(header.length, 3u);
}

} // namespace
} // namespace kestrova::host
