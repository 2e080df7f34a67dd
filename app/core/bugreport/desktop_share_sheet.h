#pragma once

#include "core/bugreport/file_share_sink.h"

namespace kestrova {

// The desktop has no share sheet: the bundle is shown in the file manager,
// from where the user attaches it to a mail or keeps it. The desktop gives no
// answer about what the user did, so only a failure to open counts as declined.
class DesktopShareSheet final : public ShareSheetDelegate {
public:
    QCoro::Task<bool> shareFile(QString path, QString subject, QString text) override;
};

} // namespace kestrova
