#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {
class Sha256Hasher;
}

namespace kestrova::testing {

// A thread of its own that runs work in the order given, at most
// `queuedWork` items behind the one giving it.
class BlockLane {
public:
    BlockLane();
    ~BlockLane();
    BlockLane(const BlockLane &) = delete;
    BlockLane &operator=(const BlockLane &) = delete;

    void post(std::function<void()> work);
    // Returns once all work given is done; throws the first failure since
    // the last call. Later work after a failure is skipped.
    void finish();

private:
    static constexpr std::size_t queuedWork = 32;

    void run();

    std::mutex _mutex;
    std::condition_variable _queued;
    std::condition_variable _taken;
    std::deque<std::function<void()>> _queue;
    bool _busy = false;
    bool _closing = false;
    std::exception_ptr _failure;
    std::thread _thread;
};

// Lanes kept between requests: starting and joining threads for every piece
// of an upload held up each answer more than their work did.
class BlockLanes {
public:
    std::unique_ptr<BlockLane> take();
    void giveBack(std::unique_ptr<BlockLane> lane);

private:
    std::mutex _mutex;
    std::vector<std::unique_ptr<BlockLane>> _idle;
};

// Stores bytes at an offset of a file and hashes them. The body reader hands
// them over 4 KiB at a time; they go on in blocks of 256 KiB, and once a body
// is larger than a block, lanes take the blocks while the next ones arrive,
// as a NAS's disk and cores would, instead of holding up the receive: one
// writes them and each hash has one to itself.
class BackgroundStore {
public:
    BackgroundStore(BlockLanes &lanes, const std::filesystem::path &path, std::int64_t offset,
                    std::initializer_list<Sha256Hasher *> hashers);
    ~BackgroundStore();
    BackgroundStore(const BackgroundStore &) = delete;
    BackgroundStore &operator=(const BackgroundStore &) = delete;

    void write(const char *data, std::size_t length);
    // Returns once every byte is stored and hashed; throws what storing met.
    void finish();

private:
    using Block = std::shared_ptr<const std::vector<char>>;
    static constexpr std::size_t blockBytes = 256 * 1024;

    void handOver();
    void storeAndHash(const std::vector<char> &block);
    void store(const std::vector<char> &block);
    void finishLanes();

    BlockLanes &_lanePool;
    int _fd;
    std::int64_t _offset;
    std::vector<Sha256Hasher *> _hashers;
    std::vector<char> _block;
    // Once taken: the store's lane, then one per hasher.
    std::vector<std::unique_ptr<BlockLane>> _lanes;
};

} // namespace kestrova::testing
