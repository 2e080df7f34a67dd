/*
 * Splits a crumb list at overflowCrumbCount: overflow holds the leading crumbs and shown holds the
 * rest, so together they give the whole list in order.
 */
#include "core/theme/components/breadcrumb_trail.h"

namespace kestrova {

qsizetype overflowCrumbCount(qsizetype crumbCount)
{
    constexpr qsizetype mostShownWhole = 3;
    constexpr qsizetype shownWhenCollapsed = 2;
    // Five crumbs put 3 in the overflow and show 2; three or fewer stay whole, so the overflow
    // never holds exactly one crumb.
    return crumbCount > mostShownWhole ? crumbCount - shownWhenCollapsed : 0;
}

void BreadcrumbTrail::setCrumbs(const QVariantList &crumbs)
{
    if (crumbs == _crumbs)
        return;
    _crumbs = crumbs;
    emit crumbsChanged();
}

QVariantList BreadcrumbTrail::overflow() const
{
    return _crumbs.first(overflowCrumbCount(_crumbs.size()));
}

QVariantList BreadcrumbTrail::shown() const
{
    return _crumbs.sliced(overflowCrumbCount(_crumbs.size()));
}

} // namespace kestrova
