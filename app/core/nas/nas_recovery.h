#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace kestrova {

// The recovery condition a degraded NAS reports in its health answer.
struct NasRecovery {
    // Never empty.
    QString kind;
    QString message;
    std::optional<qint64> dbVersion;
    std::optional<qint64> binaryVersion;
    std::optional<qint64> minBinaryVersion;

    bool operator==(const NasRecovery &) const = default;
};

size_t qHash(const NasRecovery &recovery, size_t seed = 0);

} // namespace kestrova
