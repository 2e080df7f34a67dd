#pragma once

#include "platform/state/container.h"

#include <QObject>

#include <set>

namespace kestrova {

// Whether a screen shows a secret right now (a recovery phrase, a two-factor
// secret, a token, a claim or invite code). Such screens raise it while the
// secret shows; a bug report then takes no screenshot.
class SensitiveContent : public QObject {
    Q_OBJECT

public:
    // Raised until the same raiser lowers it; raising twice counts once.
    void raise(const void *raiser);
    void lower(const void *raiser);
    bool isShown() const { return !_raisers.empty(); }

signals:
    void shownChanged();

private:
    std::set<const void *> _raisers;
};

inline const Provider<SensitiveContent> sensitiveContentProvider{
    "sensitiveContent", [](Container &) { return std::make_unique<SensitiveContent>(); }};

} // namespace kestrova
