#pragma once

#include "core/api/file_entry.h"
#include "core/files/transfer_rate.h"
#include "core/files/upload_source.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

enum class UploadStatus { running, waiting, done, failed };

// One row of the upload panel; replaced whole when it changes. Each run of a
// job measures its own rate.
struct UploadJob {
    QString id; // "up-" and the job number
    QString name;
    double fraction = 0;
    UploadStatus status = UploadStatus::running;
    std::optional<QString> errorMessage;
    qint64 sizeBytes = 0;
    std::shared_ptr<TransferRate> rate;
};

// One file chosen or dropped for upload.
struct PickedUpload {
    QString name;
    UploadSource source;
    QString mimeType; // empty when unknown
};

} // namespace kestrova
