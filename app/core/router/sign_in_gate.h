#pragma once

#include "platform/state/provider.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kestrova {

// What the router asks of the sign-in state; the sign-in feature provides it.
class SignInGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Where the sign-in state sends a path, or none.
    virtual std::optional<QString> redirectFor(const QString &path) const = 0;
    virtual bool isFullyAuthenticated() const = 0;

signals:
    // After every change of the sign-in state.
    void changed();
};

extern const Provider<SignInGate> signInGateProvider;

} // namespace kestrova
