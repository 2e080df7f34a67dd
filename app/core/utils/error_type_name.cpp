/*
 * Names the exception being handled by asking the C++ ABI for its type_info, demangling that name
 * and keeping only the part after the last "::".
 */
#include "core/utils/error_type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace kestrova {

QString currentErrorTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    // There is no current exception type when this is called outside a handler.
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    // If demangling fails, the raw mangled name is used; e.g. kestrova::OutsideKestrovaRootError
    // becomes OutsideKestrovaRootError below.
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type->name());
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

} // namespace kestrova
