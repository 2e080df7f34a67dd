/*
 * Hashes a recovery condition from the same members that operator== compares.
 */
#include "core/nas/nas_recovery.h"

namespace kestrova {

size_t qHash(const NasRecovery &recovery, size_t seed)
{
    // None maps to 0 and a present v to v + 1, so an absent version and a version of 0 no longer
    // hash alike.
    const auto version = [](const std::optional<qint64> &v) { return v ? *v + 1 : qint64(0); };
    return qHashMulti(seed, recovery.kind, recovery.message, version(recovery.dbVersion),
                      version(recovery.binaryVersion), version(recovery.minBinaryVersion));
}

} // namespace kestrova
