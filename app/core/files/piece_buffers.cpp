#include "core/files/piece_buffers.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>

namespace kestrova {
namespace {

// Asks for 2 MiB pages where they fit in `data`, before it is first written:
// filling a fresh piece page by page took 34 ms per 8 MiB on a virtual
// machine, against half a millisecond in large pages.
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

PieceBuffers::Lease PieceBuffers::take(qsizetype size)
{
    for (QByteArray &buffer : _buffers) {
        if (buffer.size() == size && buffer.isDetached()) {
            char *const data = buffer.data(); // before it is shared: this would copy it then
            return Lease{buffer, data};
        }
    }
    QByteArray fresh(size, Qt::Uninitialized);
    char *const data = fresh.data();
    preferLargePages(data, size);
    if (_buffers.size() < kept)
        _buffers.push_back(fresh);
    return Lease{std::move(fresh), data};
}

} // namespace kestrova
