#pragma once

#include "core/notifications/push_dest.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

class Clock;

// Opens the screen a notification points to: switches to the NAS it is about
// when the dashboard lists it, sends a non-administrator to the notification
// list instead of the administration screens, and navigates.
class PushOpener {
public:
    static constexpr std::chrono::seconds settingsReloadLimit{5};

    struct Operations {
        std::function<std::optional<QString>()> activeNasId;
        // Switches when the dashboard lists the NAS; otherwise nothing.
        std::function<QCoro::Task<>(QString nasId)> switchToNas;
        // Whether the user is known to administer the active NAS; none while unknown.
        std::function<std::optional<bool>()> knownAdminRole;
        std::function<QCoro::Task<>()> reloadSettings;
        bool desktop = true;
        std::function<void(QString location)> replaceLocation;
        // After the next frame has been drawn.
        std::function<void(QString location)> pushAfterFrame;
        std::function<void()> showPanelAfterFrame;
    };

    PushOpener(Operations operations, Clock &clock) : _operations(std::move(operations)), _clock(clock) {}

    QCoro::Task<> open(PushTarget target);

private:
    QCoro::Task<bool> isAdmin(bool switched);
    void navigate(PushDest dest, const std::optional<QString> &nasId);

    Operations _operations;
    Clock &_clock;
};

// Opens a tapped notification's payload: push targets through the opener,
// anything else through `fallback`.
QCoro::Task<> openNotificationPayload(QString payload, PushOpener &opener,
                                      std::function<void(const QString &)> fallback);

// Built by the application where the router and the NAS list are at hand.
extern const Provider<PushOpener> pushOpenerProvider;

} // namespace kestrova
