#pragma once

#include "core/api/offline_queue_document.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kestrova {

class Completion;
class JsonStateFileWriter;
class UserNamespace;

// The offline queue's changes, kept rejections and id counter, and their file
// "offline_mutation_queue.json" in the application-support directory. Apart
// from the queue, so that the identity guard can empty it without starting
// the replays.
//
// The file is read when the store starts and written on a worker, once for
// all the changes of one turn of the event loop. Earlier versions kept it in
// the directory of the user signed in when the queue started: that file is
// taken in once that directory is known, and then removed.
class OfflineQueueStore : public QObject {
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("offline_mutation_queue.json");

    explicit OfflineQueueStore(UserNamespace &userNamespace);
    // Stores what is not on disk yet.
    ~OfflineQueueStore() override;

    // Whoever changes it calls markChanged.
    OfflineQueueDocument &document() { return _document; }
    void markChanged();

    // Completes once an earlier version's file has been taken in.
    QCoro::Task<> restored();
    // Completes once everything changed so far is on disk.
    QCoro::Task<> saved();
    // Drops every change and kept rejection, on disk too (another identity
    // signs in); throws StateFileError when the file keeps them.
    QCoro::Task<> forgetAll();

signals:
    // forgetAll emptied the document.
    void forgotten();

private:
    QCoro::Task<> adoptLegacyFile();

    UserNamespace &_namespace;
    OfflineQueueDocument _document;
    quint64 _forgets = 0;
    std::shared_ptr<Completion> _restored;
    // Last, so that it goes first: it stores what is still due from `_document`.
    std::unique_ptr<JsonStateFileWriter> _writer;
};

extern const Provider<OfflineQueueStore> offlineQueueStoreProvider;

} // namespace kestrova
