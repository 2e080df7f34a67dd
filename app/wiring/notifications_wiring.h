#pragma once

#include <QObject>

#include <memory>

namespace kestrova {

class Container;
struct AuthState;

// Plugs the notification centre and the search into the core's hooks: the
// realtime events make live entries, the shell's search opens the dialog
// scoped to the folder on screen, and tapped notifications open their
// screens. Before the first read of either hook.
void plugNotifications(Container &container);

// Forgets the notification list and the search's query and results, so that
// nothing of one user's NAS is shown to the next.
void forgetNotificationsAndSearch(Container &container);

// Follows the sign-in state: a full sign-in refreshes the bell's count and
// registers for push messages.
class NotificationsSessionFollower : public QObject {
    Q_OBJECT
public:
    explicit NotificationsSessionFollower(Container &container);

private:
    void onAuthChanged(const AuthState &previous);
    void onSignedIn();

    Container &_container;
};

} // namespace kestrova
