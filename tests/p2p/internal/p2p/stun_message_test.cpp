/*
 * Checks the STUN message helpers against bytes built by the fake STUN server. buildBindingRequest
 * must give a bare header with the magic cookie and a new transaction ID on each call.
 * parseBindingSuccess must accept only well-formed Binding success responses and report the first
 * XOR-MAPPED-ADDRESS, if it decodes. decodeXORMapped must undo the XOR on both port and address.
 * Every fixture shares one fixed transaction ID, so parsed IDs and encoded values can be compared
 * with it directly. In the rejection table, a refused datagram (nullopt) is kept apart from an
 * accepted one that has no mapped endpoint.
 */
#include "internal/p2p/stun_message.h"

#include "p2p/fake_stun_server.h"

#include <gtest/gtest.h>

#include <set>

namespace ksv {
namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using Bytes = std::vector<std::uint8_t>;
using Stun = testing::FakeStunServer;

// Twelve bytes: the transaction ID fills header bytes 8 to 19, after the 2-byte type, the 2-byte
// length and the 4-byte cookie.
const StunTransactionId txid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Rewrites the big-endian length at bytes 2 and 3, which counts the bytes after the 20-byte
// header; length 0x0104, for example, is stored as 0x01 then 0x04.
Bytes withLengthField(Bytes message, std::uint16_t length)
{
    message[2] = static_cast<std::uint8_t>(length >> 8);
    message[3] = static_cast<std::uint8_t>(length & 0xFF);
    return message;
}

// The XOR-MAPPED-ADDRESS value for ip:port under the shared txid, ready to pass as attribute
// 0x0020 to the fake server's builder.
Bytes xorMapped(const char *ip, std::uint16_t port)
{
    return Stun::xorMappedValue(udp::endpoint(make_address(ip), port), txid);
}

TEST(StunMessageTest, BindingRequestIsTwentyBytesWithCookieAndFreshTransactionId)
{
    // Two requests are built so the test can show that each one draws its own transaction ID.
    auto first = buildBindingRequest();
    auto second = buildBindingRequest();
    ASSERT_TRUE(first && second);
    const Bytes header(first->bytes.begin(), first->bytes.begin() + 8);
    // Type 0x0001 with length 0 (no attributes), then the cookie 21 12 A4 42.
    EXPECT_EQ(header, (Bytes{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}));
    // The ID returned next to the bytes must be the one written at offset 8.
    EXPECT_TRUE(std::equal(first->transactionId.begin(), first->transactionId.end(), first->bytes.begin() + 8));
    EXPECT_NE(first->transactionId, second->transactionId);
}

TEST(StunMessageTest, DecodesXorMappedAddressesOfBothFamilies)
{
    // 0x0020 is the XOR-MAPPED-ADDRESS type; the IPv6 case below also needs the transaction ID in
    // the XOR, not only the cookie.
    const auto v4 = parseBindingSuccess(Stun::bindingSuccess(txid, {{0x0020, xorMapped("203.0.113.7", 0xA1B2)}}));
    ASSERT_TRUE(v4 && v4->mapped);
    EXPECT_EQ(v4->transactionId, txid);
    EXPECT_EQ(*v4->mapped, udp::endpoint(make_address("203.0.113.7"), 0xA1B2));

    const auto v6 = parseBindingSuccess(Stun::bindingSuccess(txid, {{0x0020, xorMapped("2001:db8::1", 443)}}));
    ASSERT_TRUE(v6 && v6->mapped);
    EXPECT_EQ(*v6->mapped, udp::endpoint(make_address("2001:db8::1"), 443));
}

TEST(StunMessageTest, PortIsXoredWithTheCookiesHighHalf)
{
    // 0xA1B2 travels as 0x80A0; 203.0.113.7 travels XOR 21 12 A4 42.
    const Bytes value{0x00, 0x01, 0x80, 0xA0, 0xCB ^ 0x21, 0x00 ^ 0x12, 0x71 ^ 0xA4, 0x07 ^ 0x42};
    // Family 1 with an 8-byte value is decoded; 0xA1B2 XOR 0x2112 gives the 0x80A0 on the wire.
    const auto decoded = decodeXORMapped(value, txid);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->port(), 0xA1B2);
    EXPECT_EQ(decoded->address(), make_address("203.0.113.7"));
}

// One row of the parser table: parses says whether parseBindingSuccess returns a value, and mapped
// gives the endpoint that value must hold.
struct ParseCase {
    const char *name;
    Bytes datagram;
    bool parses;
    std::optional<udp::endpoint> mapped;
};

TEST(StunMessageTest, EachRejectionRuleOfTheParser)
{
    const udp::endpoint mapped(make_address("198.51.100.9"), 40000);
    const Bytes good = Stun::bindingSuccess(txid, {{0x0020, xorMapped("198.51.100.9", 40000)}});
    Bytes wrongType = good;
    // Only the low type byte changes, so cookie and length stay valid and the type alone must
    // cause the rejection.
    wrongType[1] = 0x11; // 0x0111: Binding error response
    Bytes wrongCookie = good;
    // Byte 7 is the cookie's last byte; nothing else changes.
    wrongCookie[7] ^= 0xFF;
    Bytes unpaddedLast = Stun::bindingSuccess(txid, {{0x0020, xorMapped("198.51.100.9", 40000)},
                                                     {0x8022, {'k', 's', 'v'}}});
    // The builder pads 'ksv' to four bytes; removing that pad byte and lowering the length field
    // by one leaves a consistent length whose last attribute ends unpadded.
    unpaddedLast.pop_back(); // the trailing attribute lacks its padding byte
    unpaddedLast = withLengthField(unpaddedLast, static_cast<std::uint16_t>(unpaddedLast.size() - 20));
    Bytes onlyUnpadded = Stun::bindingSuccess(txid, {{0x8022, {'a', 'b', 'c', 'd', 'e'}}});
    // A five-byte value is padded to eight; cutting three bytes leaves just the five value bytes,
    // with no padding after them.
    onlyUnpadded.resize(onlyUnpadded.size() - 3);
    onlyUnpadded = withLengthField(onlyUnpadded, static_cast<std::uint16_t>(onlyUnpadded.size() - 20));
    // Byte 23 is the low byte of the first attribute's length (20 header bytes, 2 type bytes, 1
    // length byte); the IPv4 value is 8 bytes, so 12 claims 4 bytes that are not there.
    Bytes overrun = Stun::bindingSuccess(txid, {{0x0020, xorMapped("198.51.100.9", 40000)}});
    overrun[23] = 0x0C; // value length 12 runs past the end
    Bytes fewerThanFour = good;
    // Three bytes go in after the header, and the message is then cut to 23 bytes, so only an
    // attribute type and one length byte remain; the length field is set to 3 to match.
    fewerThanFour.insert(fewerThanFour.begin() + 20, {0x80, 0x22, 0x00});
    fewerThanFour.resize(20 + 3);
    fewerThanFour = withLengthField(fewerThanFour, 3);

    // Header faults (too short, wrong type, wrong cookie, length not matching the datagram) give
    // nullopt. Faults inside attributes still parse, only without a mapped endpoint. The first
    // XOR-MAPPED-ADDRESS decides even when it is invalid and a good one follows.
    const std::vector<ParseCase> cases{
        {"well formed", good, true, mapped},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 19), false, {}},
        {"not a success response", wrongType, false, {}},
        {"another cookie", wrongCookie, false, {}},
        {"length field 4 bytes short", withLengthField(good, static_cast<std::uint16_t>(good.size() - 24)), false, {}},
        {"length field 4 bytes long", withLengthField(good, static_cast<std::uint16_t>(good.size() - 16)), false, {}},
        {"header only", withLengthField(Bytes(good.begin(), good.begin() + 20), 0), true, {}},
        {"other attributes skipped with padding",
         Stun::bindingSuccess(txid, {{0x8022, {'k', 's', 'v', '1', '2'}}, {0x0001, {0, 1, 0, 80, 1, 2, 3, 4}},
                                     {0x0020, xorMapped("198.51.100.9", 40000)}}),
         true, mapped},
        {"last attribute without padding", unpaddedLast, true, mapped},
        {"only an unpadded attribute", onlyUnpadded, true, {}},
        {"value runs past the end", overrun, true, {}},
        {"fewer than four bytes left", fewerThanFour, true, {}},
        {"first XOR-MAPPED-ADDRESS decides (12-byte family 1)",
         Stun::bindingSuccess(txid, {{0x0020, {0, 1, 0x80, 0xA0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                     {0x0020, xorMapped("198.51.100.9", 40000)}}),
         true, {}},
        {"family 2 needs 20 bytes", Stun::bindingSuccess(txid, {{0x0020, Bytes{0, 2, 0, 1, 1, 2, 3, 4}}}), true, {}},
        {"unknown family", Stun::bindingSuccess(txid, {{0x0020, Bytes{0, 3, 0, 1, 1, 2, 3, 4}}}), true, {}},
        {"value shorter than 4", Stun::bindingSuccess(txid, {{0x0020, Bytes{0, 1, 0}}}), true, {}},
        {"integrity and fingerprint are not checked",
         Stun::bindingSuccess(txid, {{0x0008, Bytes(20, 0xEE)}, {0x8028, Bytes(4, 0xEE)},
                                     {0x0020, xorMapped("198.51.100.9", 40000)}}),
         true, mapped},
    };
    // SCOPED_TRACE names the failing row; the ASSERT ends the test at the first row whose
    // acceptance is wrong.
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseBindingSuccess(c.datagram);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (!parsed)
            continue;
        // Every accepted datagram carries the shared txid, header-only ones included.
        EXPECT_EQ(parsed->transactionId, txid);
        EXPECT_EQ(parsed->mapped, c.mapped);
    }
}

} // namespace
} // namespace ksv
