#pragma once

#include <QString>

namespace kestrova {

// The class name, without namespaces, of the exception being handled: for
// log lines that must name a failure without carrying its message. Call it
// only inside a catch block.
QString currentErrorTypeName();

} // namespace kestrova
