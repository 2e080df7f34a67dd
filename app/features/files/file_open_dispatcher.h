#pragma once

#include "core/api/file_entry.h"
#include "platform/state/container.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrova {

// Opens NAS files on this computer: in their default application (`open`),
// through the application chooser (`openWith`), or straight from the NAS
// without a local copy (`openDirect`). Failures are reported by the
// dispatcher itself. Until desktop integration provides one, opening does
// nothing.
class FileOpenDispatcher {
public:
    virtual ~FileOpenDispatcher() = default;

    virtual QCoro::Task<> open(FileEntry entry, std::optional<QString> nasId) = 0;
    virtual QCoro::Task<> openWith(FileEntry entry, std::optional<QString> nasId) = 0;
    virtual QCoro::Task<> openDirect(FileEntry entry, std::optional<QString> nasId) = 0;
};

class InertFileOpenDispatcher final : public FileOpenDispatcher {
public:
    QCoro::Task<> open(FileEntry, std::optional<QString>) override { co_return; }
    QCoro::Task<> openWith(FileEntry, std::optional<QString>) override { co_return; }
    QCoro::Task<> openDirect(FileEntry, std::optional<QString>) override { co_return; }
};

inline const Provider<FileOpenDispatcher> fileOpenDispatcherProvider{
    "fileOpenDispatcher", [](Container &) { return std::make_unique<InertFileOpenDispatcher>(); }};

} // namespace kestrova
