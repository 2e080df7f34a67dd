#pragma once

#include "core/router/global_redirect.h"

#include <QObject>

namespace kestrova {

class Container;
class SignInGate;
template <class T>
class StateNotifier;
struct NasConnectionState;

// What the global redirect reads from the application's state, and the
// changes after which the router runs it again: the sign-in state, the
// connection state, the recovery acknowledgement and the dashboard's selection.
class RouterGateInputs : public QObject {
    Q_OBJECT
public:
    explicit RouterGateInputs(Container &container);

    RedirectFacts facts(const QString &topLocation);

signals:
    void refreshNeeded();

private:
    void onSignInChanged();
    // The acknowledgement and the active NAS matter only while a recovery is
    // present, so they are first read then.
    void watchRecovery();
    bool selectionOnActiveNas();

    Container &_container;
    SignInGate &_signIn;
    StateNotifier<NasConnectionState> &_connection;
    StateNotifier<QString> &_selection;
    bool _fullyAuthenticated;
    bool _watchingRecovery = false;
};

} // namespace kestrova
