#pragma once

#include "app_associations.h"

#include "platform/channels/method_call.h"

#include <optional>
#include <string>

namespace kestrova::desktop_open {

// A string argument of a call; none when the arguments are not a map, the key
// is missing or its value is not a string.
std::optional<std::string> GetStringArgument(const QVariant &arguments, const QString &key);

// Answers one call of "io.kestrova/desktop_open". Every failure is folded
// into null, false or an empty list; none for a method it does not know.
std::optional<QVariant> HandleDesktopOpenCall(const AppAssociations &associations, const MethodCall &call);

} // namespace kestrova::desktop_open
