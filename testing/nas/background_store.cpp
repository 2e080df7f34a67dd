/*
 * Stores an upload body at a file offset while feeding the same bytes to SHA-256 hashers. write()
 * gathers bytes into a block, and a block that would overflow is passed by handOver() to BlockLane
 * threads taken from a shared BlockLanes pool: the first lane writes blocks with pwrite, and each
 * later lane feeds one hasher. A body that never overflows one block never takes lanes, and
 * finish() stores and hashes it on the caller's thread. Queued lane work captures `this`, so
 * finish() or the destructor drains every lane before the store's members go away.
 */
#include "nas/background_store.h"

#include "core/utils/sha256_hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestrova::testing {
namespace {

void hash(Sha256Hasher &hasher, const std::vector<char> &block)
{
    hasher.add(QByteArrayView(block.data(), qsizetype(block.size())));
}

} // namespace

// The thread starts in the member initializer; _thread is declared last, so the mutex, queue and
// flags that run() uses are already constructed.
BlockLane::BlockLane() : _thread([this] { run(); }) {}

BlockLane::~BlockLane()
{
    {
        std::lock_guard lock(_mutex);
        _closing = true;
    }
    // run() returns only once the queue is empty, so work posted before destruction is still taken
    // before join() returns.
    _queued.notify_one();
    _thread.join();
}

void BlockLane::post(std::function<void()> work)
{
    {
        std::unique_lock lock(_mutex);
        // Back-pressure: the poster blocks while 32 items are queued, not counting the one
        // running, until run() signals _taken.
        _taken.wait(lock, [this] { return _queue.size() < queuedWork; });
        _queue.push_back(std::move(work));
    }
    _queued.notify_one();
}

void BlockLane::finish()
{
    std::unique_lock lock(_mutex);
    // The exchange clears the failure, so the next round of work on a reused lane starts clean.
    _taken.wait(lock, [this] { return _queue.empty() && !_busy; });
    if (std::exception_ptr failure = std::exchange(_failure, nullptr))
        std::rethrow_exception(failure);
}

void BlockLane::run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        _queued.wait(lock, [this] { return !_queue.empty() || _closing; });
        // An empty queue here means _closing was set and everything queued has been taken.
        if (_queue.empty())
            return;
        std::function<void()> work = std::move(_queue.front());
        _queue.pop_front();
        // _busy covers the gap between the pop and the end of the work, so finish() cannot return
        // while an item is still running.
        _busy = true;
        // After a failure the rest is taken but not done, so that the
        // receive never waits on a full queue for nothing.
        const bool failed = _failure != nullptr;
        lock.unlock();
        std::exception_ptr failure;
        if (!failed) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Destroys the callable and its captured block outside the lock, freeing the block as soon
        // as this lane is done with it.
        work = nullptr;
        lock.lock();
        // Work is skipped while _failure is set, so only the first failure is kept until finish()
        // takes it.
        if (failure)
            _failure = failure;
        _busy = false;
        // Both post(), waiting for room, and finish(), waiting for an empty queue, wait on _taken,
        // so all waiters are woken.
        _taken.notify_all();
    }
}

std::unique_ptr<BlockLane> BlockLanes::take()
{
    {
        std::lock_guard lock(_mutex);
        if (!_idle.empty()) {
            std::unique_ptr<BlockLane> lane = std::move(_idle.back());
            _idle.pop_back();
            return lane;
        }
    }
    // Created outside the lock so that starting a thread does not block other takers.
    return std::make_unique<BlockLane>();
}

void BlockLanes::giveBack(std::unique_ptr<BlockLane> lane)
{
    std::lock_guard lock(_mutex);
    _idle.push_back(std::move(lane));
}

BackgroundStore::BackgroundStore(BlockLanes &lanes, const std::filesystem::path &path, std::int64_t offset,
                                 std::initializer_list<Sha256Hasher *> hashers)
    : _lanePool(lanes), _fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), _offset(offset), _hashers(hashers)
{
    // When the constructor throws, the destructor does not run, so there is no descriptor to
    // close.
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "fake NAS: cannot open " + path.string());
    _block.reserve(blockBytes);
}

BackgroundStore::~BackgroundStore()
{
    try {
        // After a successful finish() _lanes is already empty, and this does nothing.
        finishLanes(); // the lanes' work points at this store
    } catch (...) {
        // already reported by finish(), or the body's reader failed first
    }
    ::close(_fd);
}

void BackgroundStore::write(const char *data, std::size_t length)
{
    // Example: 254 KiB buffered plus a 4 KiB write gives 258 KiB > 256 KiB, so the 254 KiB goes
    // out and the 4 KiB starts the next block.
    if (_block.size() + length > blockBytes)
        handOver();
    _block.insert(_block.end(), data, data + length);
}

void BackgroundStore::finish()
{
    // No lanes means no block was ever handed over: the whole body fit in one block and is handled
    // inline.
    if (_lanes.empty()) {
        storeAndHash(_block);
        return;
    }
    handOver();
    finishLanes();
}

void BackgroundStore::handOver()
{
    if (_lanes.empty()) {
        // Takes one more lane than there are hashers: lane 0 stores, and lane i+1 feeds hasher i;
        // with two hashers that is three lanes.
        for (std::size_t i = 0; i <= _hashers.size(); ++i)
            _lanes.push_back(_lanePool.take());
    }
    Block block = std::make_shared<const std::vector<char>>(std::move(_block));
    // Each lane runs its work in order, so file writes and every hash see the blocks in arrival
    // order; once lanes exist, only the store lane advances _offset.
    _lanes.front()->post([this, block] { store(*block); });
    for (std::size_t i = 0; i < _hashers.size(); ++i)
        _lanes[i + 1]->post([hasher = _hashers[i], block] { hash(*hasher, *block); });
    // Reassigned because a moved-from vector has an unspecified state.
    _block = {};
    _block.reserve(blockBytes);
}

void BackgroundStore::storeAndHash(const std::vector<char> &block)
{
    store(block);
    for (Sha256Hasher *hasher : _hashers)
        hash(*hasher, block);
}

void BackgroundStore::store(const std::vector<char> &block)
{
    for (std::size_t done = 0; done < block.size();) {
        // Loops over short writes, e.g. 100 KiB written out of 256 KiB advances both done and
        // _offset by 100 KiB and writes the rest next.
        const ssize_t written = ::pwrite(_fd, block.data() + done, block.size() - done, off_t(_offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::system_error(errno, std::generic_category(), "fake NAS: cannot store an upload");
        done += std::size_t(written);
        _offset += written;
    }
}

void BackgroundStore::finishLanes()
{
    std::exception_ptr failure;
    // The exchange empties _lanes first; every lane is finished and returned to the pool even
    // after an earlier lane failed, and the first failure is rethrown afterwards.
    for (std::unique_ptr<BlockLane> &lane : std::exchange(_lanes, {})) {
        try {
            lane->finish();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        _lanePool.giveBack(std::move(lane));
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kestrova::testing
