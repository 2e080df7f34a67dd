#pragma once

#include "core/utils/sha256_hasher.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova::testing {

// The SHA-256 of a file that grows from its start, computed on a thread of its
// own from the bytes already stored, so that the thread receiving the next
// bytes does not hash them a second time.
class StoredBytesHasher {
public:
    explicit StoredBytesHasher(std::filesystem::path file);
    StoredBytesHasher(const StoredBytesHasher &) = delete;
    StoredBytesHasher &operator=(const StoredBytesHasher &) = delete;

    // The file now holds its bytes up to `offset` for good: hash them. An
    // offset at or below one already asked for changes nothing.
    void hashTo(std::int64_t offset);
    // Waits for every byte asked for; the lowercase hex digest of them (once).
    // Throws when the file could not be read.
    std::string finishHex();

private:
    void hashInTurn(std::stop_token stop);

    const std::filesystem::path _file;
    std::mutex _mutex;
    std::condition_variable_any _changed;
    std::int64_t _wanted = 0;
    std::int64_t _hashed = 0;
    std::string _failure;
    Sha256Hasher _hasher; // only the worker touches it until it has caught up
    std::jthread _worker; // last: it starts with everything above in place
};

} // namespace kestrova::testing
