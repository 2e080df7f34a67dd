#pragma once

#include <QVariant>

namespace kestrova {

// Whether a value can cross a channel: null, bool, 32- or 64-bit int, double,
// string, bytes, and lists and string-keyed maps of such values.
bool isMethodCodecValue(const QVariant &value);

} // namespace kestrova
