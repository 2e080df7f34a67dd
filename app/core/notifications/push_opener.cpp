/*
 * Turns a push target into navigation. If the target names a NAS other than the active one, it
 * first switches. For reports and backup it then confirms the administrator role, reloading
 * settings when needed, and sends anyone not known to be an administrator to the notification
 * list. Navigation replaces the location and may push a screen after the next frame.
 */
#include "core/notifications/push_opener.h"

#include "platform/async/bounded_wait.h"

namespace kestrova {

QCoro::Task<> PushOpener::open(PushTarget target)
{
    const std::optional<QString> active = _operations.activeNasId();
    const bool switched = target.nasId && target.nasId != active;
    // The switch must come first, so that the role check below reads the new NAS's role.
    if (switched)
        co_await _operations.switchToNas(*target.nasId);
    PushDest dest = target.dest;
    if (dest == PushDest::reports || dest == PushDest::backup) {
        // `switched` is passed on so that a role known for the previous NAS is not trusted.
        const bool admin = co_await isAdmin(switched);
        if (!admin)
            dest = PushDest::notifications;
    }
    navigate(dest, target.nasId);
}

QCoro::Task<bool> PushOpener::isAdmin(bool switched)
{
    if (switched || !_operations.knownAdminRole()) {
        // A failed or slow reload leaves the role as it was.
        co_await succeedsWithin(_clock, settingsReloadLimit, _operations.reloadSettings());
    }
    // An unknown role (none) counts as not an administrator.
    co_return _operations.knownAdminRole() == true;
}

void PushOpener::navigate(PushDest dest, const std::optional<QString> &nasId)
{
    const auto replace = [this](const char *location) { _operations.replaceLocation(QString::fromLatin1(location)); };
    switch (dest) {
    // Replacing with settings first puts the settings screen under the pushed screen, so going
    // back lands on settings.
    case PushDest::reports:
        replace("/settings");
        _operations.pushAfterFrame(QStringLiteral("/settings/admin/reports"));
        return;
    case PushDest::diskHealth:
        replace("/");
        return;
    case PushDest::drives:
        // Uses the target's NAS id, not the active one, e.g. "/files?nas=abc".
        _operations.replaceLocation(nasId ? QStringLiteral("/files?nas=") + *nasId : QStringLiteral("/files"));
        return;
    case PushDest::sharedWithMe:
        replace("/shared-with-me?tab=with-me");
        return;
    case PushDest::myShares:
        replace("/shared-with-me");
        return;
    case PushDest::sync:
        replace("/settings");
        // Off the desktop, sync stops at the settings screen.
        if (_operations.desktop)
            _operations.pushAfterFrame(QStringLiteral("/settings/sync"));
        return;
    case PushDest::backup:
        replace("/settings");
        _operations.pushAfterFrame(QStringLiteral("/settings/admin/backup"));
        return;
    case PushDest::notifications:
        replace("/");
        _operations.showPanelAfterFrame();
        return;
    case PushDest::trash:
        replace("/trash");
        return;
    case PushDest::update:
        replace("/settings");
        return;
    }
}

QCoro::Task<> openNotificationPayload(QString payload, PushOpener &opener,
                                      std::function<void(const QString &)> fallback)
{
    if (const auto target = PushTarget::fromPayload(payload))
        co_await opener.open(*target);
    else
        fallback(payload);
}

} // namespace kestrova
