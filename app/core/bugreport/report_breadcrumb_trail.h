#pragma once

#include "core/bugreport/breadcrumb.h"

#include <deque>
#include <vector>

namespace kestrova {

// The last 100 breadcrumbs, oldest first; kept in memory only.
class ReportBreadcrumbTrail {
public:
    static constexpr std::size_t capacity = 100;
    static constexpr qsizetype maxMessageLength = 500;

    void add(Breadcrumb crumb);
    std::vector<Breadcrumb> snapshot() const { return {_crumbs.begin(), _crumbs.end()}; }

    // At most 500 UTF-16 units, never ending in half a surrogate pair.
    static QString truncate(const QString &text);

private:
    std::deque<Breadcrumb> _crumbs;
};

} // namespace kestrova
