#pragma once

#include "internal/p2p/runtime.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ksv {

// Turns a host name and port into TCP endpoints: the system's resolver in the
// library, a stand-in in tests (a slow DNS server cannot be had on loopback).
class NameResolver {
public:
    struct Resolution {
        boost::system::error_code error;
        std::vector<boost::asio::ip::tcp::endpoint> endpoints;
    };

    virtual ~NameResolver() = default;
    // Runs on the awaiting coroutine's executor. It may take any time: callers
    // bound it with resolveBefore.
    virtual boost::asio::awaitable<Resolution> resolve(std::string host, std::string port) = 0;
};

std::shared_ptr<NameResolver> systemNameResolver();

// The resolver's answer, or timed_out once `deadline` passes first. The
// system resolver cannot be interrupted inside getaddrinfo, so a late
// resolution runs on by itself and its answer is dropped.
boost::asio::awaitable<NameResolver::Resolution> resolveBefore(std::shared_ptr<NameResolver> resolver,
                                                               std::string host, std::string port,
                                                               std::chrono::steady_clock::time_point deadline);

} // namespace ksv
