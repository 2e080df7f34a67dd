#pragma once

#include "platform/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// When to ask a NAS reached remotely for its local addresses again: after
// 10 s, 30 s, 120 s, then every 600 s, until an address answers.
class LanHintSchedule {
public:
    bool due(Timestamp now) const { return !_deadline || now >= *_deadline; }
    // Sets the next deadline and counts this attempt.
    void advance(Timestamp now);
    // An address answered: the next search starts at the shortest wait.
    void reset();

    std::optional<Timestamp> deadline() const { return _deadline; }
    int attempts() const { return _attempts; }

private:
    std::optional<Timestamp> _deadline;
    int _attempts = 0;
};

// The answering address first, then the old addresses without it.
QStringList ipsWithFirst(const QString &address, const QStringList &old);

} // namespace kestrova
