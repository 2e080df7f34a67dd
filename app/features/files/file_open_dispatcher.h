#pragma once

#include "core/api/file_entry.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kestrova {

// Opens NAS files of the file browser on this computer, over the asking
// screen `context`: in their application (`open`; a file of another NAS is
// saved instead) or through the application chooser (`openWith`). Failures
// are told by the opener itself. The open feature provides it; until then
// opening does nothing.
class FileOpenDispatcher {
public:
    virtual ~FileOpenDispatcher() = default;

    virtual QCoro::Task<> open(QObject *context, FileEntry entry) = 0;
    virtual QCoro::Task<> openWith(QObject *context, FileEntry entry) = 0;
};

class InertFileOpenDispatcher final : public FileOpenDispatcher {
public:
    QCoro::Task<> open(QObject *, FileEntry) override { co_return; }
    QCoro::Task<> openWith(QObject *, FileEntry) override { co_return; }
};

inline const Provider<FileOpenDispatcher> fileOpenDispatcherProvider{
    "fileOpenDispatcher", [](Container &) { return std::make_unique<InertFileOpenDispatcher>(); }};

} // namespace kestrova
