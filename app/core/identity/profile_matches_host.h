#pragma once

#include "core/nas/connection_profile.h"

#include <QString>

namespace kestrova {

// True when the host hint (any case) names the NAS: the host of its tunnel
// URL or of its custom domain, or one of its LAN addresses. An empty hint
// matches nothing.
bool profileMatchesHost(const ConnectionProfile &profile, const QString &hostHint);

// The lower-case host of an address or bare host name ("https://" assumed
// without a scheme); empty when there is none.
QString hostOf(const QString &value);

} // namespace kestrova
