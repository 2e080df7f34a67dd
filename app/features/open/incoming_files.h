#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kestrova {

// Hands a platform resource of a delivered item back to the host.
using IncomingRelease = std::function<QCoro::Task<>(QString uri)>;

// What a delivery reported beside its paths, as it was when taken.
struct TakenIncomingBatch {
    int failed = 0;
    int tooLarge = 0;
};

// The files the host handed to the application and nobody has handled yet:
// the paths in arrival order, each once, and the counts of files that hosts
// of other platforms report as unreadable or too large.
class IncomingFiles : public QObject {
    Q_OBJECT
public:
    explicit IncomingFiles(IncomingRelease release) : _release(std::move(release)) {}

    const QStringList &paths() const { return _paths; }
    int failed() const { return _failed; }
    int tooLarge() const { return _tooLarge; }

    // One delivery: strings are paths, maps contribute their "path"; any
    // other element counts as one failed file (its "uri" is released first).
    void addBatch(const QVariantList &elements, int failed, int tooLarge);
    // The paths not yet pending, each once, after the pending ones.
    void add(const QStringList &paths);
    TakenIncomingBatch takeBatch();
    void clear();

signals:
    // The paths or the counters changed; also after a delivery of counts only.
    void changed();

private:
    IncomingRelease _release;
    QStringList _paths;
    int _failed = 0;
    int _tooLarge = 0;
};

// How many times the host said that items handed over earlier went away.
class IncomingAccessEnded : public QObject {
    Q_OBJECT
public:
    int count() const { return _count; }
    void signal();

signals:
    void changed();

private:
    int _count = 0;
};

extern const Provider<IncomingRelease> incomingReleaseProvider;
extern const Provider<IncomingFiles> incomingFilesProvider;
extern const Provider<IncomingAccessEnded> incomingAccessEndedProvider;

} // namespace kestrova
