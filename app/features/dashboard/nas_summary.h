#pragma once

#include <QString>

namespace kestrova {

enum class NasRole { member, admin };

// One NAS of the account as the dashboard lists it.
struct NasSummary {
    QString id;
    QString name;
    bool online = false;
    bool probed = false; // its reachability has been checked
    // Reachable from outside its network only through a direct connection.
    bool appOnly = false;
    NasRole role = NasRole::member; // the user's role on it

    bool operator==(const NasSummary &) const = default;
};

} // namespace kestrova
