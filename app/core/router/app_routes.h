#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// Locations that other features navigate to. Ids are percent-encoded (the
// router decodes them), so an id can never reach another route or add a query.
class AppRoutes {
public:
    AppRoutes() = delete;

    static QString filesForNasPath(const QString &nasId);
    static QString filesBrowsePath(const QString &driveId, const std::optional<QString> &nasId = std::nullopt);
    static QString filesFolderPath(const QString &folderId);
    static QString mediaViewerPath(const QString &id);
    static QString mediaVideoPath(const QString &id);
    static QString mediaAudioPath(const QString &id);
    static QString mediaPdfPath(const QString &id);
    static QString mediaFolderPath(const QString &id);
    static QString albumDetailPath(const QString &id);
    static QString bugReportDetailPath(const QString &id);
};

} // namespace kestrova
