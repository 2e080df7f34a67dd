#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kestrova {

class AppRouter;

// A screen of a file opened from outside the NAS is on top: the local-open
// screen or a viewer of a "local:" entry.
bool isLocalScreen(const AppRouter &router);

// Takes the local screens off the top, so that a new batch opens from the
// screen beneath them.
void closeLocalScreens(AppRouter &router);

// Runs the router's redirects again once the user has left the last local
// screen (they hold the location while one is on top), while `alive` says so.
class LocalScreenRefresher : public QObject {
    Q_OBJECT
public:
    LocalScreenRefresher(AppRouter &router, std::function<bool()> alive);

private:
    void onLocationChanged();

    AppRouter &_router;
    std::function<bool()> _alive;
    bool _wasLocal = false;
};

} // namespace kestrova
