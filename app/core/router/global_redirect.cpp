/*
 * Decides where a navigation has to go instead by running fixed rules in order in firstAnswer:
 * local-file pages, the recovery gate, the sign-in gate, locations never shown here, and a pending
 * web hand-off. A rule that returns the location's own path means stay, and that stops the later
 * rules. globalRedirect turns such an answer into no redirect.
 */
#include "core/router/global_redirect.h"

#include <QRegularExpression>

namespace kestrova {
namespace {

const QString recoveryLocation = QStringLiteral("/recovery");
const QString settingsLocation = QStringLiteral("/settings");

QString locationPath(const QString &location)
{
    const qsizetype mark = location.indexOf(QLatin1Char('?'));
    return mark < 0 ? location : location.left(mark);
}

bool showsLocalFile(const QString &location)
{
    return location.startsWith(QLatin1String("/open/local/")) || location.contains(QLatin1String("/local:"));
}

std::optional<QString> recoveryGate(const RedirectFacts &facts, const QString &path)
{
    // Without a recovery, the recovery screen itself sends home, and recoveryAcknowledged is not
    // called.
    if (!facts.recoveryPresent)
        return path == recoveryLocation ? std::optional<QString>(QStringLiteral("/")) : std::nullopt;
    if (!facts.recoveryAcknowledged() && facts.selectionOnActiveNas())
        return path == recoveryLocation ? std::optional<QString>(path) : recoveryLocation;
    if (path == recoveryLocation)
        return path;
    return std::nullopt;
}

QString handoffTarget(HandoffStep step)
{
    switch (step) {
    case HandoffStep::e2eeRecovery:
        return QStringLiteral("/settings/encryption/phone-recovery");
    case HandoffStep::deleteAccount:
        return QStringLiteral("/settings/profile/delete-account");
    }
    return QStringLiteral("/");
}

// Stay is the location itself; the caller turns it into "no redirect".
std::optional<QString> firstAnswer(const RedirectFacts &facts, const QString &location)
{
    const QString path = locationPath(location);
    if (isLocalFileRoute(path))
        return path;
    // Stays on a local file page when the navigation is to the exact location already on top of
    // the root navigator, so the gates below are not consulted for it.
    if (showsLocalFile(facts.topLocation) && facts.topLocation == location)
        return path;
    if (auto recovery = recoveryGate(facts, path))
        return recovery;
    if (auto signIn = facts.signInGate(path))
        return signIn;
    if (path.startsWith(QLatin1String("/backups")) || path == QLatin1String("/offline"))
        return settingsLocation;
    if (!facts.desktop && (path == QLatin1String("/settings/sync") || path == QLatin1String("/settings/sync/pairs")))
        return settingsLocation;
    if (facts.fullyAuthenticated) {
        // takeHandoffStep is called only once the user is fully authenticated, so an earlier
        // navigation does not consume the step.
        if (auto step = facts.takeHandoffStep())
            return handoffTarget(*step);
    }
    return std::nullopt;
}

} // namespace

bool isLocalFileRoute(const QString &path)
{
    // Anchored and lowercase hex only: "/media/viewer/local:0A" does not match.
    static const QRegularExpression localViewer(QStringLiteral("^/media/(viewer|video|audio|pdf)/local:[0-9a-f]+$"));
    return path.startsWith(QLatin1String("/open/local/")) || localViewer.match(path).hasMatch();
}

std::optional<QString> globalRedirect(const RedirectFacts &facts, const QString &location)
{
    auto answer = firstAnswer(facts, location);
    // Compared with the path without its query, so "/recovery?x=1" answered with "/recovery" stays
    // where it is.
    if (answer && *answer == locationPath(location))
        return std::nullopt;
    return answer;
}

} // namespace kestrova
