/*
 * Builds STUN Binding requests and reads Binding Success Responses, decoding the
 * XOR-MAPPED-ADDRESS attribute into a UDP endpoint. The request's transaction id is returned
 * alongside its bytes; the response's id, copied out by parseBindingSuccess, is needed again to
 * unmask an IPv6 address.
 */
#include "internal/p2p/stun_message.h"

#include "internal/p2p/secure_random.h"

#include <algorithm>

namespace ksv {
namespace {

// Big-endian; the caller keeps at+1 within the span, and at+3 for read32.
std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8)
        | std::uint32_t(bytes[at + 3]);
}

// The magic cookie in network byte order, used in the header and as the XOR mask.
constexpr std::array<std::uint8_t, 4> cookieBytes{0x21, 0x12, 0xA4, 0x42};

} // namespace

Result<BindingRequest> buildBindingRequest()
{
    BindingRequest request{};
    // The id must be unpredictable, so without a secure source no request is built.
    if (!fillSecureRandom(request.transactionId))
        return Error(ErrorKind::other, "p2p: secure random source unavailable");
    request.bytes[0] = static_cast<std::uint8_t>(stunBindingRequest >> 8);
    request.bytes[1] = static_cast<std::uint8_t>(stunBindingRequest & 0xFF);
    // bytes 2-3: message length 0
    std::copy(cookieBytes.begin(), cookieBytes.end(), request.bytes.begin() + 4);
    std::copy(request.transactionId.begin(), request.transactionId.end(), request.bytes.begin() + 8);
    return request;
}

std::optional<BindingSuccess> parseBindingSuccess(std::span<const std::uint8_t> datagram)
{
    // The length field must equal the bytes after the header exactly: a 32-byte datagram must
    // declare 12.
    if (datagram.size() < stunHeaderLen || read16(datagram, 0) != stunBindingSuccess
        || read32(datagram, 4) != stunMagicCookie || read16(datagram, 2) != datagram.size() - stunHeaderLen)
        return std::nullopt;

    BindingSuccess success{};
    std::copy(datagram.begin() + 8, datagram.begin() + 20, success.transactionId.begin());

    std::size_t at = stunHeaderLen;
    while (datagram.size() - at >= 4) {
        const std::uint16_t type = read16(datagram, at);
        const std::size_t length = read16(datagram, at + 2);
        const std::size_t valueAt = at + 4;
        // An attribute claiming more than remains stops the scan, keeping what was found so far.
        if (length > datagram.size() - valueAt)
            break;
        if (type == stunAttrXORMappedIP) {
            success.mapped = decodeXORMapped(datagram.subspan(valueAt, length), success.transactionId);
            // Only the first XOR-MAPPED-ADDRESS is tried, even when it fails to decode.
            break;
        }
        // Values are padded to four bytes: a length of 5 advances 8.
        const std::size_t padded = (length + 3) & ~std::size_t(3);
        if (padded >= datagram.size() - valueAt)
            break; // the last attribute, its padding may be missing
        at = valueAt + padded;
    }
    return success;
}

std::optional<boost::asio::ip::udp::endpoint> decodeXORMapped(std::span<const std::uint8_t> value,
                                                              const StunTransactionId &transactionId)
{
    if (value.size() < 4)
        return std::nullopt;
    const std::uint8_t family = value[1];
    // The port is XORed with the cookie's top 16 bits, 0x2112: a wire value of 0x3E82 gives 8080.
    const auto port = static_cast<std::uint16_t>(read16(value, 2) ^ (stunMagicCookie >> 16));
    // value[0] is skipped; family 1 needs exactly 4 address bytes and family 2 exactly 16,
    // anything else gives nullopt.
    if (family == 1 && value.size() == 8) {
        boost::asio::ip::address_v4::bytes_type ip{};
        for (std::size_t i = 0; i < 4; ++i)
            ip[i] = value[4 + i] ^ cookieBytes[i];
        return boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(ip), port);
    }
    if (family == 2 && value.size() == 20) {
        boost::asio::ip::address_v6::bytes_type ip{};
        for (std::size_t i = 0; i < 16; ++i)
            ip[i] = value[4 + i] ^ (i < 4 ? cookieBytes[i] : transactionId[i - 4]);
        return boost::asio::ip::udp::endpoint(boost::asio::ip::address_v6(ip), port);
    }
    return std::nullopt;
}

} // namespace ksv
