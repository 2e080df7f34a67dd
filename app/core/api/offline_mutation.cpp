/*
 * Maps each offline change type to the name it is stored under, and back.
 */
#include "core/api/offline_mutation.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<std::pair<MutationType, const char *>, 5> names{{
    {MutationType::deleteItems, "delete"},
    {MutationType::rename, "rename"},
    {MutationType::mkdir, "mkdir"},
    {MutationType::move, "move"},
    {MutationType::copy, "copy"},
}};

} // namespace

QString mutationTypeName(MutationType type)
{
    for (const auto &[value, name] : names)
        if (value == type)
            return QString::fromLatin1(name);
    // Reached only by a value outside the five listed types, which gives an empty name.
    return {};
}

std::optional<MutationType> mutationTypeFromName(const QString &name)
{
    for (const auto &[value, text] : names)
        if (name == QLatin1String(text))
            return value;
    // Matching is exact and case-sensitive; an unknown name gives none.
    return std::nullopt;
}

} // namespace kestrova
