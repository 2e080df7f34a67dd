/*
 * Connects the notifications feature and global search to the core's hooks and to sign-in,
 * reaching everything through the Container. Realtime events become entries through the
 * NotificationsController, which the adapter reads from the container on each call. The shell's
 * search picks its scope from the router and the file browser, and PushOpener gets its operations
 * as lambdas over the container. NotificationsSessionFollower registers for push and refreshes the
 * unread count on each arrival at full sign-in.
 */
#include "wiring/notifications_wiring.h"

#include "core/notifications/active_nas_id.h"
#include "core/discovery/local_nas_probe.h"
#include "core/events/realtime_notification_centre.h"
#include "core/notifications/push_opener.h"
#include "core/notifications/push_service.h"
#include "core/router/app_router.h"
#include "features/auth/auth_controller.h"
#include "features/files/files_controller.h"
#include "features/notifications/notification_centre.h"
#include "features/notifications/notifications_controller.h"
#include "features/search/global_search_controller.h"
#include "features/settings/settings_repository.h"
#include "features/shell/shell_state.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QTimer>

namespace kestrova {
namespace {

const QString notificationsWiringComponent = QStringLiteral("notifications");

// Adapts the realtime centre's type-erased entries: fromEvent wraps an AppNotification in
// std::any, and the append calls expect exactly that, since any other type makes std::any_cast
// throw std::bad_any_cast.
class ControllerNotificationCentre final : public RealtimeNotificationCentre {
public:
    explicit ControllerNotificationCentre(Container &container) : _container(container) {}

    std::optional<std::any> fromEvent(const Json &event) override
    {
        if (auto entry = controller().fromEvent(event))
            return std::any(std::move(*entry));
        return std::nullopt;
    }
    void append(std::any notification) override
    {
        controller().append(std::any_cast<AppNotification>(std::move(notification)));
    }
    void appendFileChange(std::any notification) override
    {
        controller().appendFileChange(std::any_cast<AppNotification>(std::move(notification)));
    }

private:
    NotificationsController &controller() { return _container.read(notificationsControllerProvider); }

    Container &_container;
};

// The folder the search is limited to: the file browser's folder while a
// "/files/…" location is on screen, unless it is a drive's root.
std::optional<QString> searchScopeFolderId(Container &c)
{
    if (!c.read(routerProvider).location().startsWith(QLatin1String("/files/")))
        return std::nullopt;
    const QString folderId = c.read(filesControllerProvider).state().currentFolderId;
    // The drive's root also answers empty, so searching from the root makes the same unscoped
    // request as any screen outside the file browser.
    return folderId == FilesState::rootId ? std::nullopt : std::optional(folderId);
}

// Runs once the event loop is back, when the router has settled on the new location.
void afterNavigation(std::function<void()> step)
{
    // The step is moved into the timer and runs a turn of the loop later, so whatever it captures
    // by reference must still be alive then.
    QTimer::singleShot(0, std::move(step));
}

std::unique_ptr<PushOpener> makePushOpener(Container &c)
{
    // The user's role on the active NAS as the settings read it last.
    auto adminRole = std::make_shared<std::optional<bool>>();
    PushOpener::Operations operations;
    operations.activeNasId = c.read(activeNasIdProvider);
    operations.switchToNas = [](QString) -> QCoro::Task<> { co_return; };
    // Empty until reloadSettings has finished once; both lambdas share the pointer, so the role a
    // reload stores is what later calls see.
    operations.knownAdminRole = [adminRole] { return *adminRole; };
    operations.reloadSettings = [&c, adminRole]() -> QCoro::Task<> {
        const UserProfile profile = co_await c.read(settingsRepositoryProvider).getProfile();
        *adminRole = profile.role == QLatin1String("admin");
    };
    operations.desktop = c.read(isDesktopPlatformProvider);
    operations.replaceLocation = [&c](QString location) { c.read(routerProvider).go(location); };
    operations.pushAfterFrame = [&c](QString location) {
        afterNavigation([&c, location] { c.read(routerProvider).push(location); });
    };
    operations.showPanelAfterFrame = [&c] {
        afterNavigation([&c] {
            // requestPanel is called without waiting for the detached initial load, which has no
            // owner object.
            detach(c.read(notificationsControllerProvider).loadInitial(), nullptr, notificationsWiringComponent);
            c.read(notificationCentreProvider).requestPanel();
        });
    };
    return std::make_unique<PushOpener>(std::move(operations), c.read(clockProvider));
}

} // namespace

// The operations capture the container by reference, so the container must outlive the opener.
const Provider<PushOpener> pushOpenerProvider{"pushOpener", makePushOpener};

void plugNotifications(Container &container)
{
    container.override(realtimeNotificationCentreProvider,
                       [](Container &c) { return std::make_unique<ControllerNotificationCentre>(c); });
    // The scope is worked out when the search is triggered, not when the hook is made, so it
    // follows whatever folder is on screen at that moment.
    container.override(shellSearchProvider, [](Container &c) {
        return std::make_unique<ShellSearch>(
            [&c] { c.read(globalSearchControllerProvider).requestOverlay(searchScopeFolderId(c)); });
    });
}

void forgetNotificationsAndSearch(Container &container)
{
    // Nothing is created only to be emptied.
    if (container.contains(notificationsControllerProvider))
        container.read(notificationsControllerProvider).clear();
    if (container.contains(globalSearchControllerProvider))
        container.read(globalSearchControllerProvider).clear();
}

NotificationsSessionFollower::NotificationsSessionFollower(Container &container) : _container(container)
{
    AuthController &auth = container.read(authControllerProvider);
    // Connected before the current state is checked, so a sign-in finishing later is seen and one
    // already finished is handled at once.
    connect(&auth, &AuthController::changed, this, &NotificationsSessionFollower::onAuthChanged);
    if (auth.state().status == AuthStatus::fullyAuthenticated)
        onSignedIn();
}

void NotificationsSessionFollower::onAuthChanged(const AuthState &previous)
{
    const AuthStatus status = _container.read(authControllerProvider).state().status;
    // Repeated changed signals with the same status do nothing; only a move from another status to
    // full sign-in runs onSignedIn.
    if (status == previous.status)
        return;
    if (status == AuthStatus::fullyAuthenticated)
        onSignedIn();
}

void NotificationsSessionFollower::onSignedIn()
{
    detach(_container.read(fcmServiceProvider).registerOnLogin(), this, notificationsWiringComponent);
    detach(_container.read(notificationsControllerProvider).refreshUnreadCount(), this, notificationsWiringComponent);
}

} // namespace kestrova
