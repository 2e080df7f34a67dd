#include "platform/files/json_state_file_writer.h"

#include "platform/async/completion.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace kestrova {
namespace {

// The failure of writing `document` to `file`, empty on success.
QString write(const JsonStateFile &file, const Json &document)
{
    try {
        file.write(document);
        return {};
    } catch (const StateFileError &error) {
        return QString::fromUtf8(error.what());
    }
}

void logFailure(const QString &component, const JsonStateFile &file, const QString &failure)
{
    bugReportLog(component, LogLevel::warn,
                 QStringLiteral("could not store %1: %2").arg(QFileInfo(file.path()).fileName(), failure));
}

} // namespace

JsonStateFileWriter::JsonStateFileWriter(JsonStateFile file, std::function<Json()> snapshot, QString component)
    : _file(std::move(file)), _snapshot(std::move(snapshot)), _component(std::move(component))
{
}

JsonStateFileWriter::~JsonStateFileWriter()
{
    // The worker's write must not land after the final one below.
    _writing.waitForFinished();
    if (_due) {
        const QString failure = write(_file, _snapshot());
        if (!failure.isEmpty())
            logFailure(_component, _file, failure);
    }
    if (_idle)
        _idle->complete();
}

void JsonStateFileWriter::markChanged()
{
    _due = true;
    if (_idle)
        return; // the writes scheduled or under way take this change too
    _idle = std::make_shared<Completion>();
    // Started from the event loop, so that every change of this turn joins the first write.
    QMetaObject::invokeMethod(
        this, [this, idle = _idle] { detach(writeWhileDue(idle), this, _component); }, Qt::QueuedConnection);
}

QCoro::Task<bool> JsonStateFileWriter::flushed()
{
    QPointer self(this);
    if (auto idle = _idle)
        co_await Completion::wait(std::move(idle));
    co_return self && _lastWriteSucceeded;
}

QCoro::Task<> JsonStateFileWriter::writeWhileDue(std::shared_ptr<Completion> idle)
{
    QPointer self(this);
    const QString component = _component;
    const JsonStateFile file = _file;
    while (_due) {
        _due = false;
        _writing = QtConcurrent::run([file, document = _snapshot()] { return write(file, document); });
        QFuture<QString> writing = _writing;
        co_await writing;
        const QString failure = writing.result();
        if (!failure.isEmpty())
            logFailure(component, file, failure);
        if (!self)
            co_return; // the destructor wrote what was still due
        _lastWriteSucceeded = failure.isEmpty();
    }
    _idle.reset();
    idle->complete();
}

} // namespace kestrova
