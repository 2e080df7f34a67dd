#pragma once

#include "platform/json/json.h"

#include <QString>

namespace kestrova {

// The Argon2id settings of a key record. The algorithm text is carried and
// stored but not consulted: the derivation is always Argon2id.
struct KdfParams {
    QString algorithm = QStringLiteral("argon2id");
    qint64 memory = 65536; // KiB
    qint64 iterations = 3;
    qint64 parallelism = 4; // lanes

    // What every record this client writes uses.
    static KdfParams defaults() { return {}; }

    // A record read from a NAS may ask for any settings; these bounds keep a
    // hostile one from exhausting memory or CPU.
    static constexpr qint64 minMemory = 8 * 1024;
    static constexpr qint64 maxMemory = 1024 * 1024;
    static constexpr qint64 maxIterations = 10;
    static constexpr qint64 maxParallelism = 16;
    bool withinBounds() const;
    // Throws E2eeFormatException unless withinBounds().
    void requireWithinBounds() const;

    // {"algorithm", "memory", "iterations", "parallelism"}.
    Json toJson() const;
    // "memory", "iterations" and "parallelism" must be integers and
    // "algorithm" a string or absent (then "argon2id"); JsonDecodeError
    // otherwise. Values out of bounds throw E2eeFormatException.
    static KdfParams fromJson(const Json &object);

    bool operator==(const KdfParams &) const = default;
};

} // namespace kestrova
