#pragma once

#include "internal/p2p/error.h"

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace ksv {

// The Binding method of STUN (RFC 5389), as far as the library uses it.
inline constexpr std::chrono::seconds stunTimeout{2};
inline constexpr std::size_t stunHeaderLen = 20;
inline constexpr std::uint32_t stunMagicCookie = 0x2112A442;
inline constexpr std::uint16_t stunBindingRequest = 0x0001;
inline constexpr std::uint16_t stunBindingSuccess = 0x0101;
inline constexpr std::uint16_t stunAttrXORMappedIP = 0x0020;
inline constexpr std::size_t stunReceiveBuffer = 1500;

using StunTransactionId = std::array<std::uint8_t, 12>;

struct BindingRequest {
    std::array<std::uint8_t, stunHeaderLen> bytes;
    StunTransactionId transactionId;
};

struct BindingSuccess {
    StunTransactionId transactionId;
    // The first XOR-MAPPED-ADDRESS decoded, when it could be.
    std::optional<boost::asio::ip::udp::endpoint> mapped;
};

// A 20-byte request with no attributes and a fresh transaction id; fails
// only when the secure random source does.
Result<BindingRequest> buildBindingRequest();

// nullopt when the datagram is not a well-formed Binding Success Response.
std::optional<BindingSuccess> parseBindingSuccess(std::span<const std::uint8_t> datagram);

// The address an XOR-MAPPED-ADDRESS value carries, or nullopt.
std::optional<boost::asio::ip::udp::endpoint> decodeXORMapped(std::span<const std::uint8_t> value,
                                                              const StunTransactionId &transactionId);

} // namespace ksv
