#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QStringList>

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

// Until the files client provides itself every call fails, so changes stay queued.
extern const Provider<FileMutations> fileMutationsProvider;

} // namespace kestrova
