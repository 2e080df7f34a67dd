#pragma once

// <utility> first: Boost 1.74's awaitable.hpp uses std::exchange without it.
#include <utility>

#include "internal/p2p/error.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace ksv {

// Where handlers run one at a time: a strand of a runtime with several
// threads, or the loop itself on a runtime with one (its only thread already
// serialises them; a strand would add a lock and a queue per handler).
using Strand = boost::asio::any_io_executor;

// The library's own threads: every socket, timer and connection of the
// library runs on them. Blocking calls of the library wait for work posted
// here and must not be made from these threads.
class Runtime {
public:
    // Two threads for the process-wide runtime; one for a session's own loop.
    explicit Runtime(int threads = 2);
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    // The process-wide runtime, started on first use and never torn down.
    static Runtime &shared();

    boost::asio::io_context &context() { return _context; }
    Strand makeStrand();

    // Runs `task` on `strand` and blocks the caller until it has finished.
    template <typename T>
    static Result<T> runBlocking(const Strand &strand, boost::asio::awaitable<Result<T>> task);

private:
    boost::asio::io_context _context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
    std::vector<std::thread> _threads;
};

Error internalError(const std::exception &cause);

template <typename T>
Result<T> Runtime::runBlocking(const Strand &strand, boost::asio::awaitable<Result<T>> task)
{
    try {
        return boost::asio::co_spawn(strand, std::move(task), boost::asio::use_future).get();
    } catch (const std::exception &cause) {
        return internalError(cause);
    }
}

} // namespace ksv
