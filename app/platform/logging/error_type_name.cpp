/*
 * Turns a type_info into a short class name without its namespaces, using the Itanium C++ ABI
 * demangler.
 */
#include "platform/logging/error_type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kestrova {

QString errorTypeName(const std::type_info &type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // If demangling fails, the raw mangled name is used instead.
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    // Keeps only the text after the last "::", so kestrova::JsonDecodeError becomes
    // JsonDecodeError.
    return name.section(QStringLiteral("::"), -1);
}

QString currentErrorTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    // With no exception being handled, the type is null and the result is "unknown".
    return type ? errorTypeName(*type) : QStringLiteral("unknown");
}

} // namespace kestrova
