/*
 * Hashes the leading bytes of a stored file on a worker thread that follows a target offset, which
 * callers raise with hashTo. finishHex waits until the worker has caught up and gives the SHA-256
 * in hex. The worker reads with pread, up to 1 MiB at a time, with _mutex released. On a failure
 * it records a text that finishHex throws instead of waiting forever.
 */
#include "nas/stored_bytes_hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kestrova::testing {

StoredBytesHasher::StoredBytesHasher(std::filesystem::path file)
    : _file(std::move(file)), _worker([this](std::stop_token stop) { hashInTurn(std::move(stop)); })
{
}

void StoredBytesHasher::hashTo(std::int64_t offset)
{
    {
        std::lock_guard lock(_mutex);
        // The target only grows: asking for less than before changes nothing.
        _wanted = std::max(_wanted, offset);
    }
    _changed.notify_all();
}

std::string StoredBytesHasher::finishHex()
{
    std::unique_lock lock(_mutex);
    // Waits until every wanted byte is hashed or the worker has failed.
    _changed.wait(lock, [this] { return _hashed == _wanted || !_failure.empty(); });
    if (!_failure.empty())
        throw std::runtime_error(_failure);
    return _hasher.finishHex().toStdString();
}

void StoredBytesHasher::hashInTurn(std::stop_token stop)
{
    // Opened on the worker. An open failure is recorded, so finishHex throws rather than waits.
    const int fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(std::size_t(1) << 20);
    std::unique_lock lock(_mutex);
    if (fd < 0) {
        _failure = "fake NAS: cannot read " + _file.string() + ": " + std::strerror(errno);
        _changed.notify_all();
        return;
    }
    // The wait returns false once stop is requested, which ends the loop. Otherwise it wakes
    // whenever bytes are wanted that are not yet hashed.
    while (_changed.wait(lock, stop, [this] { return _hashed < _wanted; })) {
        const std::int64_t from = _hashed;
        // Reads at most one buffer at a time: wanting 2.5 MiB from 0 takes reads of 1 MiB, 1 MiB
        // and 0.5 MiB.
        const auto length = std::size_t(std::min<std::int64_t>(_wanted - from, std::int64_t(buffer.size())));
        // The lock is released during the read, so hashTo never waits on the disk.
        lock.unlock();
        const ssize_t read = ::pread(fd, buffer.data(), length, off_t(from));
        // errno is saved before relocking can change it.
        const int error = errno;
        if (read > 0)
            _hasher.add(QByteArrayView(buffer.data(), read));
        lock.lock();
        if (read < 0 && error == EINTR)
            continue;
        // A read of 0 means the file ends before the wanted offset.
        if (read <= 0) {
            _failure = "fake NAS: " + _file.string() + " is shorter than its stored bytes";
            break;
        }
        _hashed += read;
        _changed.notify_all();
    }
    _changed.notify_all();
    lock.unlock();
    ::close(fd);
}

} // namespace kestrova::testing
