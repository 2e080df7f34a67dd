/*
 * Stores a published height and signals only when it really changes.
 */
#include "core/theme/components/height_notifier.h"

namespace kestrova {

void HeightNotifier::setValue(qreal value)
{
    // Adding 1 to both sides lets qFuzzyCompare judge values at or near zero.
    if (qFuzzyCompare(value + 1, _value + 1))
        return;
    _value = value;
    emit valueChanged();
}

} // namespace kestrova
