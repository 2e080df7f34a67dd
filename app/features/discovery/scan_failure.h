#pragma once

#include <QString>

namespace kestrova {

// Why the scanner could not read a code, as the scan screen words it.
struct ScanFailure {
    QString message;
    bool tryAgainHelps = true;
    bool cameraAccessOff = false;

    // The failure of a scanner's error code.
    static ScanFailure of(const QString &errorCode);

    bool operator==(const ScanFailure &) const = default;
};

} // namespace kestrova
