#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThreadPool>

namespace kestrova {

// The log files of bug reporting: "current.jsonl" for this session and
// "previous.jsonl" for what was rotated out last. Appends run one after
// another, in call order, on a worker of their own so that the UI thread
// never waits for the disk; each is flushed before it completes.
class FileLogStore {
public:
    static constexpr qint64 defaultMaxBytes = 262144;

    explicit FileLogStore(QString directory, qint64 maxBytes = defaultMaxBytes);
    ~FileLogStore();
    FileLogStore(const FileLogStore &) = delete;
    FileLogStore &operator=(const FileLogStore &) = delete;

    const QString &directory() const { return _directory; }

    // Creates the directory, reads "current.jsonl" whole and rotates it into
    // "previous.jsonl"; the lines read. Fails when the files are unusable.
    QCoro::Task<QStringList> openAndRotate();
    // Queues one line (without its line feed) behind every earlier one. A
    // disk error loses the line quietly; the returned future never fails.
    QFuture<void> append(QString line);
    // Completes once every append started so far has finished.
    QCoro::Task<> flush();

private:
    QString path(const char *name) const;
    void appendNow(const QByteArray &bytes);
    void swap();
    QStringList readAndRotate();

    const QString _directory;
    const qint64 _maxBytes;
    QThreadPool _writer; // one thread: the chain of writes
    QFuture<void> _writes;
    qint64 _size = 0; // touched on the writer only
};

} // namespace kestrova
