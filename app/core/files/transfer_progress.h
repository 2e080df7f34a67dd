#pragma once

#include "platform/time/clock.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace kestrova {

// Tells a hook that bytes of one transfer still move: at once for the first
// byte, then at most once a second of wall-clock time.
class TransferProgress {
public:
    TransferProgress(Clock &clock, QUrl uri, std::function<void(const QUrl &)> hook)
        : _clock(clock), _uri(std::move(uri)), _hook(std::move(hook))
    {
    }

    // `bytes` so far; counts that do not grow are ignored.
    void operator()(qint64 bytes);

private:
    Clock &_clock;
    QUrl _uri;
    std::function<void(const QUrl &)> _hook;
    qint64 _highest = 0;
    std::optional<Timestamp> _lastReport;
};

} // namespace kestrova
