/*
 * Maps a scanner error code to the wording and flags the scan screen shows for that failure.
 */
#include "features/discovery/scan_failure.h"

namespace kestrova {

// Starts from the struct defaults, so only the two unusable-device codes clear tryAgainHelps and
// only "denied" sets cameraAccessOff. For "denied" the screen therefore shows Try again, but not
// as the primary action.
ScanFailure ScanFailure::of(const QString &errorCode)
{
    ScanFailure failure;
    if (errorCode == QLatin1String("denied")) {
        failure.message = QStringLiteral("Camera access is off. Kestrova uses the camera only to read the code on "
                                         "your NAS.");
        failure.cameraAccessOff = true;
    } else if (errorCode == QLatin1String("no_camera") || errorCode == QLatin1String("no_play_services")) {
        failure.message = QStringLiteral("This phone cannot scan the code. Type the code shown on your NAS instead.");
        failure.tryAgainHelps = false;
    } else if (errorCode == QLatin1String("play_services_outdated")) {
        failure.message = QStringLiteral("Google Play services on this phone needs an update before it can scan. "
                                         "Update it and try again, or type the code shown on your NAS instead.");
    } else if (errorCode == QLatin1String("module_unavailable")) {
        failure.message = QStringLiteral("The scanner could not be downloaded. Check your internet connection and "
                                         "try again, or type the code shown on your NAS instead.");
    } else {
        failure.message = QStringLiteral("The scanner could not start. Try again, or type the code shown on your "
                                         "NAS instead.");
    }
    return failure;
}

} // namespace kestrova
