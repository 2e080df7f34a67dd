#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace kestrova {

class UserNamespace;

// Removes the open caches of accounts: the signed-out account's at sign-out,
// every account's at start (copies that an application still held open then
// go on the next start). The files are removed on a worker thread.
class OpenCacheClearing : public QObject {
    Q_OBJECT
public:
    static inline const QString directoryName = QStringLiteral("open-cache");

    // Deletes the "open-cache" directory inside `directory`; the number of
    // files that could not be removed.
    QCoro::Task<int> clearIn(QString directory);
    // The application-support directory's cache and every account's.
    QCoro::Task<int> clearAll(const UserNamespace &userNamespace);

signals:
    // After every clear.
    void cleared();
};

extern const Provider<OpenCacheClearing> openCacheClearingProvider;

} // namespace kestrova
