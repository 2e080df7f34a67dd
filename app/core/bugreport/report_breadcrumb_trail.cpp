/*
 * Caps each breadcrumb's message length and the trail's length: add cuts the message through
 * truncate, then drops the oldest entries until at most capacity remain.
 */
#include "core/bugreport/report_breadcrumb_trail.h"

#include "platform/logging/redact_secrets.h"

namespace kestrova {

QString ReportBreadcrumbTrail::truncate(const QString &text)
{
    QString cut = text.left(maxMessageLength);
    // A trailing high surrogate would be half of a pair split at the limit, so it is dropped too.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

void ReportBreadcrumbTrail::add(Breadcrumb crumb)
{
    const QString cut = truncate(crumb.message());
    // A message within the limit is kept exactly as given.
    if (cut != crumb.message())
        crumb = Breadcrumb(crumb.area(), crumb.kind(), redactSecrets(cut), crumb.ts());
    _crumbs.push_back(std::move(crumb));
    while (_crumbs.size() > capacity)
        _crumbs.pop_front();
}

} // namespace kestrova
