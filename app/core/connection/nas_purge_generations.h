#pragma once

#include "platform/state/provider.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

// Per-NAS generation numbers: a NAS's generation rises when that NAS is
// forgotten and at every sign-out. Work that waits notes the generation first
// and drops its result when it changed. Counts only grow.
class NasPurgeGenerations {
public:
    using UnchangedTest = std::function<bool(const QString &deviceId)>;

    NasPurgeGenerations();

    qint64 of(const QString &deviceId) const;
    // Raises the NAS's own count and gives the new own count.
    qint64 forget(const QString &deviceId);
    // Raises the global count and gives the count as it was before.
    qint64 signOut();
    // One snapshot for many NASes: the test answers whether a NAS's generation
    // still equals its generation now.
    UnchangedTest unchangedSinceNow() const;

private:
    struct Counts {
        qint64 global = 0;
        QHash<QString, qint64> perNas;

        qint64 generationOf(const QString &deviceId) const { return global + perNas.value(deviceId, 0); }
    };

    // Shared with the tests handed out, so a test outliving this object stays safe.
    std::shared_ptr<Counts> _counts;
};

inline const Provider<NasPurgeGenerations> nasPurgeGenerationsProvider{
    "nasPurgeGenerations", [](Container &) { return std::make_unique<NasPurgeGenerations>(); }};

} // namespace kestrova
