#pragma once

#include <QString>

#include <typeinfo>

namespace kestrova {

// Class names, without namespaces, for log lines that must name a failure
// without carrying its message.
QString errorTypeName(const std::type_info &type);
// The name of the exception being handled; call it only inside a catch block.
QString currentErrorTypeName();

} // namespace kestrova
