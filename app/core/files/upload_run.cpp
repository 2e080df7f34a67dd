/*
 * Holds the helpers of one upload. read checks cancellation first, then gathers a source range
 * into one buffer and turns any size mismatch into the source-changed error. report and
 * reportStatus pass progress, as a fraction that only rises, and status on to optional callbacks.
 */
#include "core/files/upload_run.h"

#include "core/api/api_exception.h"
#include "core/http/http_error.h"

namespace kestrova {

void UploadRun::throwIfCancelled() const
{
    if (_cancelToken->isCancelled())
        throw HttpError(HttpErrorType::cancel, RequestOptions(), _cancelToken->reason());
}

QCoro::Task<QByteArray> UploadRun::read(qint64 start, qint64 end) const
{
    throwIfCancelled();
    const qint64 wanted = end - start;
    ChunkStreamPtr stream = _source.range(start, end);
    QByteArray bytes;
    while (std::optional<QByteArray> chunk = co_await stream->next()) {
        // Only a first chunk that covers the whole range is moved in; any other chunk is appended
        // into a buffer reserved to the wanted size.
        if (bytes.isEmpty() && chunk->size() == wanted) {
            bytes = std::move(*chunk); // the usual single chunk: no copy
            continue;
        }
        if (bytes.capacity() < wanted)
            bytes.reserve(wanted);
        bytes += *chunk;
        // Once more bytes than wanted have arrived, reading stops and the size check below throws.
        if (bytes.size() > wanted)
            break;
    }
    if (bytes.size() != wanted)
        throwSourceChanged();
    co_return bytes;
}

void UploadRun::throwSourceChanged()
{
    throw ApiException(QStringLiteral("VALIDATION_UPLOAD_SOURCE_CHANGED"),
                       QStringLiteral("The file changed while it was being uploaded"), QString());
}

void UploadRun::report(qint64 bytes)
{
    const qint64 size = _source.size();
    // With no callback there is nothing to do, and a zero-size source is skipped so that nothing
    // is divided by zero.
    if (!_onProgress || size == 0)
        return;
    const double fraction = std::clamp(double(bytes) / double(size), 0.0, 1.0);
    // Because _lastFraction starts at 0, a report of 0 bytes is never passed on. Example with a
    // size of 1024: 512 gives 0.5, and a later 400 is dropped.
    if (fraction <= _lastFraction)
        return;
    _lastFraction = fraction;
    _onProgress(fraction);
}

void UploadRun::reportStatus(UploaderStatus status) const
{
    if (_onStatus)
        _onStatus(status);
}

} // namespace kestrova
