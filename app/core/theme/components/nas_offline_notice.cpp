/*
 * Chooses the offline card's status, tone and explanation from three facts. Status and explanation
 * are decided separately, each by its own order of checks.
 */
#include "core/theme/components/nas_offline_notice.h"

namespace kestrova {

NasOfflineNotice nasOfflineNotice(bool hasNetwork, bool appOnly, std::optional<P2PFailure> lastDirectFailure)
{
    NasOfflineNotice notice;
    // No network wins over app-only, so an app-only NAS without a network still reads "No network"
    // in the danger tone.
    if (!hasNetwork)
        notice = {QStringLiteral("No network"), AppStatusTone::danger, {}};
    else if (appOnly)
        notice = {QStringLiteral("App only"), AppStatusTone::neutral, {}};
    else
        notice = {QStringLiteral("Offline"), AppStatusTone::danger, {}};

    if (appOnly && hasNetwork) {
        notice.explanation = QStringLiteral(
            "Reachable from the Kestrova app, but not from a browser: this NAS only offers direct (P2P) "
            "connections, which browsers cannot use. Turn on Cloudflare Tunnel or a custom domain in "
            "Admin > Remote Access to use it from the web.");
    } else if (lastDirectFailure == P2PFailure::punch) {
        notice.explanation = QStringLiteral("This network is blocking direct connections to your NAS. Turn on "
                                            "Cloudflare Tunnel in Admin > Remote Access to reach it from outside.");
    } else {
        notice.explanation = QStringLiteral("NAS offline. Turn the NAS on and connect to the network.");
    }
    return notice;
}

} // namespace kestrova
