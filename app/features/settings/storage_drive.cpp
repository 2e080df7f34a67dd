/*
 * Decodes one drive of a NAS from JSON and builds its display name from the label and the drive
 * letter of the mount path.
 */
#include "features/settings/storage_drive.h"

namespace kestrova {
namespace {

// "C:" of "c:\\data"; empty for paths without a drive letter.
QString driveLetterOf(const QString &mountPath)
{
    // The second character must be a colon: "c:\\data" gives "C:", while "/mnt/usb" and "c" give
    // an empty string.
    if (mountPath.size() > 1 && mountPath.at(1) == QLatin1Char(':'))
        return mountPath.left(2).toUpper();
    return {};
}

QString driveDisplayName(const QString &label, const QString &mountPath)
{
    const QString letter = driveLetterOf(mountPath);
    // Examples: label "Photos" with "d:\\x" gives "Photos (D:)"; an empty label with "/mnt/usb"
    // gives "/mnt/usb"; an empty label with "e:\\" gives "E:".
    if (label.isEmpty())
        return letter.isEmpty() ? mountPath : letter;
    return letter.isEmpty() ? label : label + QStringLiteral(" (") + letter + QLatin1Char(')');
}

} // namespace

StorageDrive StorageDrive::fromJson(const Json &object)
{
    StorageDrive drive;
    drive.id = json::readString(object, "id");
    drive.mountPath = json::readString(object, "mount_path");
    drive.displayName =
        driveDisplayName(json::readString(object, "label"), drive.mountPath);
    drive.totalBytes = json::readInt(object, "total_bytes");
    drive.usedBytes = json::readInt(object, "used_bytes");
    drive.isAvailable = json::readBool(object, "is_available");
    drive.isRemovable = json::readBool(object, "is_removable");
    drive.readOnly = json::readBool(object, "read_only");
    drive.unreadable = json::readBool(object, "unreadable");
    return drive;
}

} // namespace kestrova
