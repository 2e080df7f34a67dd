#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QStringList>

#include <stdexcept>

namespace kestrova {

// The NAS files calls that changes made offline are replayed through. The
// files REST client of the active NAS provides them; each completes when the
// NAS accepted the change and fails with ApiException otherwise.
class FileMutations {
public:
    virtual ~FileMutations() = default;

    virtual QCoro::Task<> deleteItems(QStringList ids) = 0;
    virtual QCoro::Task<> rename(QString id, QString name, qint64 version) = 0;
    virtual QCoro::Task<> mkdir(QString parentId, QString name) = 0;
    virtual QCoro::Task<> move(QStringList ids, QString destinationId) = 0;
    virtual QCoro::Task<> copy(QStringList ids, QString destinationId) = 0;
};

// No files client is there to send the change: nothing reached the NAS.
class FilesClientUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Until the files client provides itself every call fails with
// FilesClientUnavailable, so changes stay queued and count no attempt.
extern const Provider<FileMutations> fileMutationsProvider;

} // namespace kestrova
