#pragma once

#include "core/router/route_table.h"

#include <QUrl>
#include <QVariant>

namespace kestrova {

// One page of a navigator's stack: a route's screen, the shell (on the root
// navigator, around the branches) or the page of a location that cannot be
// shown. The key tells pages apart for the views that keep their screens
// alive: a page keeps its key while it stays.
struct RouterPage {
    quint64 key = 0;
    RouteMatch match;
    QVariant extra;
    QUrl screen;
    bool shell = false;
    // Why the location cannot be shown; empty for a route's page.
    QString error;

    QString location() const { return match.location; }
    std::optional<int> branch() const { return match.route ? match.route->branch : std::nullopt; }
    QVariantMap toVariant() const;
};

} // namespace kestrova
