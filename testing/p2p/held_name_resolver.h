#pragma once

#include "internal/p2p/name_resolver.h"

#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace ksv::testing {

// A resolver whose answers wait until the test releases them, like a DNS
// server that does not answer in time. Released, every name resolves to
// 127.0.0.1 with the port asked for.
class HeldNameResolver final : public NameResolver {
public:
    boost::asio::awaitable<Resolution> resolve(std::string host, std::string port) override;

    // Lets every waiting and later resolution answer.
    void release();
    int resolutions() const;

private:
    mutable std::mutex _mutex;
    bool _released = false;
    int _resolutions = 0;
    std::vector<std::shared_ptr<boost::asio::steady_timer>> _held;
};

} // namespace ksv::testing
