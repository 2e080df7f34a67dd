#pragma once

#include "core/files/upload_source.h"
#include "core/http/cancel_token.h"
#include "platform/async/completion.h"

#include <functional>
#include <memory>

namespace kestrova {

// What an upload reports while it waits: held until the NAS has a route, or
// sending again.
enum class UploaderStatus { waiting, uploading };

// One upload in progress: its source, its callbacks, the cancel token of all
// its requests, and a completion for whoever waits for its end.
class UploadRun {
public:
    UploadRun(UploadSource source, std::function<void(double)> onProgress, std::function<void(UploaderStatus)> onStatus)
        : _source(std::move(source)), _onProgress(std::move(onProgress)), _onStatus(std::move(onStatus))
    {
    }

    const UploadSource &source() const { return _source; }
    const CancelTokenPtr &cancelToken() const { return _cancelToken; }
    const std::shared_ptr<Completion> &done() const { return _done; }

    // The bytes [start, end) in one buffer. Throws the cancellation failure
    // once cancelled, and ApiException "VALIDATION_UPLOAD_SOURCE_CHANGED" when
    // the source gives another amount.
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) const;
    // Throws ApiException "VALIDATION_UPLOAD_SOURCE_CHANGED".
    [[noreturn]] static void throwSourceChanged();
    // Passes bytes / size on as a fraction that never goes back.
    void report(qint64 bytes);
    void reportStatus(UploaderStatus status) const;
    // Throws the cancellation failure once cancelled.
    void throwIfCancelled() const;

private:
    UploadSource _source;
    std::function<void(double)> _onProgress;
    std::function<void(UploaderStatus)> _onStatus;
    CancelTokenPtr _cancelToken = CancelToken::create();
    std::shared_ptr<Completion> _done = std::make_shared<Completion>();
    double _lastFraction = 0;
};

} // namespace kestrova
