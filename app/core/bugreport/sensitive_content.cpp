/*
 * Counts distinct raisers and emits shownChanged only when the set turns from empty to non-empty
 * or back.
 */
#include "core/bugreport/sensitive_content.h"

namespace kestrova {

void SensitiveContent::raise(const void *raiser)
{
    const bool wasShown = isShown();
    _raisers.insert(raiser);
    if (!wasShown)
        emit shownChanged();
}

void SensitiveContent::lower(const void *raiser)
{
    // Lowering an unknown raiser erases nothing and emits nothing.
    if (_raisers.erase(raiser) > 0 && !isShown())
        emit shownChanged();
}

} // namespace kestrova
