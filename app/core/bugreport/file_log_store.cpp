/*
 * Runs every file operation, rotation and appends alike, on a one-thread pool, so they happen in
 * submission order on the same worker. openAndRotate runs at start: it returns the earlier lines
 * and leaves an empty current file. append queues writes and rotates once the size cap would be
 * passed. flush waits for the last queued write. _size counts only the bytes appended since the
 * last swap.
 */
#include "core/bugreport/file_log_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent>

#include <stdexcept>

namespace kestrova {

FileLogStore::FileLogStore(QString directory, qint64 maxBytes) : _directory(std::move(directory)), _maxBytes(maxBytes)
{
    // With one thread, tasks run one at a time in queue order. An expiry of -1 keeps that thread
    // alive between writes.
    _writer.setMaxThreadCount(1);
    _writer.setExpiryTimeout(-1);
}

FileLogStore::~FileLogStore()
{
    // Waits for queued tasks, because each captures this and must not outlive the object.
    _writer.waitForDone();
}

QString FileLogStore::path(const char *name) const
{
    return _directory + QLatin1Char('/') + QLatin1String(name);
}

QCoro::Task<QStringList> FileLogStore::openAndRotate()
{
    // The failure travels back by hand: QtConcurrent would wrap it in a QUnhandledException.
    using Outcome = std::pair<QStringList, std::exception_ptr>;
    // Reading runs on the writer too, so it is ordered with any append queued around it.
    QFuture<Outcome> reading = QtConcurrent::run(&_writer, [this]() -> Outcome {
        try {
            return {readAndRotate(), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    Outcome outcome = co_await std::move(reading);
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return outcome.first;
}

QStringList FileLogStore::readAndRotate()
{
    if (!QDir().mkpath(_directory))
        throw std::runtime_error("cannot create the log directory " + _directory.toStdString());
    QStringList lines;
    QFile current(path("current.jsonl"));
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + current.fileName().toStdString());
        const QString text = QString::fromUtf8(current.readAll());
        current.close();
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        // Splits on any line ending. The empty piece after a final newline is dropped, so "a\nb\n"
        // gives ["a", "b"]; empty lines in the middle stay.
        lines = text.split(lineEnd);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    // Runs even when no current file existed, so a fresh empty one is always left behind.
    swap();
    if (!QFile::exists(path("current.jsonl")))
        throw std::runtime_error("cannot start a new log file in " + _directory.toStdString());
    return lines;
}

void FileLogStore::swap()
{
    const QString current = path("current.jsonl");
    const QString previous = path("previous.jsonl");
    if (QFile::exists(current)) {
        // QFile::rename does not overwrite, so the old previous file is removed first.
        QFile::remove(previous);
        if (!QFile::rename(current, previous))
            throw std::runtime_error("cannot rotate " + current.toStdString());
    }
    QFile fresh(current);
    if (!fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create " + current.toStdString());
    _size = 0;
}

QFuture<void> FileLogStore::append(QString line)
{
    // Only the newest future is kept. Tasks finish in order, so waiting for it covers every
    // earlier append.
    _writes = QtConcurrent::run(&_writer, [this, line = std::move(line)] {
        try {
            appendNow((line + QLatin1Char('\n')).toUtf8());
        } catch (const std::exception &) {
            // The log never reports its own failures: the line is lost.
        }
    });
    return _writes;
}

void FileLogStore::appendNow(const QByteArray &bytes)
{
    // Rotates before the write that would pass the cap. With the default 262144 bytes, _size
    // 262100 and a 100-byte line, the line goes to a fresh file. A single line larger than the cap
    // is still written after rotating.
    if (_size + bytes.size() > _maxBytes)
        swap();
    QFile file(path("current.jsonl"));
    // An open or write failure drops the line and leaves _size unchanged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return;
    _size += bytes.size();
}

QCoro::Task<> FileLogStore::flush()
{
    QFuture<void> last = _writes;
    // Before the first append the future is invalid, so there is nothing to wait for.
    if (!last.isValid())
        co_return;
    co_await std::move(last);
}

} // namespace kestrova
