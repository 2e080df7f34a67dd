#include "core/utils/recycled_buffers.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>

namespace kestrova {
namespace {

// Asks for 2 MiB pages where they fit in `data`, before it is first written:
// filling a fresh 8 MiB buffer page by page took 34 ms on a virtual machine,
// against half a millisecond in large pages.
void preferLargePages([[maybe_unused]] char *data, [[maybe_unused]] qsizetype size)
{
#ifdef Q_OS_LINUX
    constexpr std::uintptr_t largePage = 2 * 1024 * 1024;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + largePage - 1) & ~(largePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(largePage - 1);
    if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // only advice: a refusal changes nothing
#endif
}

} // namespace

RecycledBuffers::RecycledBuffers(qsizetype kept) : _kept(kept) {}

QByteArray &RecycledBuffers::take(qsizetype size, QByteArray &unkept)
{
    QByteArray &buffer = freeBuffer(unkept);
    if (buffer.capacity() < size) {
        buffer = QByteArray(size, Qt::Uninitialized);
        preferLargePages(buffer.data(), size);
    } else {
        buffer.resize(size); // within its memory: nothing moves
    }
    return buffer;
}

QByteArray &RecycledBuffers::freeBuffer(QByteArray &unkept)
{
    const auto free = std::find_if(_buffers.begin(), _buffers.end(), [](const QByteArray &buffer) { return buffer.isDetached(); });
    if (free != _buffers.end())
        return *free;
    if (qsizetype(_buffers.size()) < _kept)
        return _buffers.emplace_back();
    return unkept;
}

} // namespace kestrova
