/*
 * Keeps per-NAS generation numbers as a global sign-out count plus a forget count for each NAS. A
 * NAS's generation is the sum of the two, so a forget of that NAS and any sign-out both change it.
 */
#include "core/connection/nas_purge_generations.h"

namespace kestrova {

NasPurgeGenerations::NasPurgeGenerations() : _counts(std::make_shared<Counts>()) {}

qint64 NasPurgeGenerations::of(const QString &deviceId) const
{
    return _counts->generationOf(deviceId);
}

qint64 NasPurgeGenerations::forget(const QString &deviceId)
{
    return ++_counts->perNas[deviceId];
}

qint64 NasPurgeGenerations::signOut()
{
    return _counts->global++;
}

NasPurgeGenerations::UnchangedTest NasPurgeGenerations::unchangedSinceNow() const
{
    // The snapshot copies the counts while `live` shares them. A forget after the snapshot makes
    // the test false for that NAS only; a sign-out makes it false for every NAS.
    return [snapshot = *_counts, live = _counts](const QString &deviceId) {
        return live->generationOf(deviceId) == snapshot.generationOf(deviceId);
    };
}

} // namespace kestrova
