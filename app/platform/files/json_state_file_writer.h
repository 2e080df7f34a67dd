#pragma once

#include "platform/files/json_state_file.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

namespace kestrova {

class Completion;

// Keeps a JSON state file up to date with a document that changes often,
// without making its owner's thread wait for the disk. The changes marked
// during one turn of the event loop are written together, on a worker thread;
// changes marked while a write runs are written together once it ends. The
// document is taken from `snapshot` on the owner's thread as a write starts,
// so it is built once per write, not once per change.
class JsonStateFileWriter final : public QObject {
    Q_OBJECT
public:
    JsonStateFileWriter(JsonStateFile file, std::function<Json()> snapshot, QString component);
    // Waits for the write under way and writes what is still due on this
    // thread: nothing marked is lost when the owner goes.
    ~JsonStateFileWriter() override;

    // The document changed.
    void markChanged();
    // Completes once everything marked so far was written: true when the last
    // write succeeded (a failed one is logged).
    QCoro::Task<bool> flushed();

private:
    QCoro::Task<> writeWhileDue(std::shared_ptr<Completion> idle);

    JsonStateFile _file;
    std::function<Json()> _snapshot;
    QString _component;
    bool _due = false;
    bool _lastWriteSucceeded = true;
    std::shared_ptr<Completion> _idle; // while writes are scheduled or under way
    QFuture<QString> _writing;         // the failure of the write under way, empty on success
};

} // namespace kestrova
