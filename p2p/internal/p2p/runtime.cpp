/*
 * Owns an io_context that a fixed pool of threads runs, kept busy by a work guard until
 * destruction. It also hands out executors whose handlers run one at a time.
 */
#include "internal/p2p/runtime.h"

namespace ksv {

// The thread count doubles as the context's concurrency hint. The work guard keeps run() from
// returning while the context has no work queued.
Runtime::Runtime(int threads) : _context(threads), _work(boost::asio::make_work_guard(_context))
{
    for (int i = 0; i < threads; ++i)
        _threads.emplace_back([this] { _context.run(); });
}

Runtime::~Runtime()
{
    // Releasing the guard and then stopping makes every run() return, even with handlers still
    // pending, so the joins can finish.
    _work.reset();
    _context.stop();
    for (std::thread &thread : _threads)
        thread.join();
}

Strand Runtime::makeStrand()
{
    // With one thread the plain executor already runs handlers one at a time.
    if (_threads.size() == 1)
        return _context.get_executor();
    return boost::asio::make_strand(_context);
}

Runtime &Runtime::shared()
{
    // Never destroyed: a library unloaded at process exit must not join threads.
    static Runtime *runtime = new Runtime();
    return *runtime;
}

Error internalError(const std::exception &cause)
{
    // Any exception is turned into an ErrorKind::other error that carries the exception's message.
    return Error(ErrorKind::other, std::string("p2p: internal error: ") + cause.what());
}

} // namespace ksv
