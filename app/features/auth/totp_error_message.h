#pragma once

#include <QString>

namespace kestrova {

class ApiException;

// The sentence shown for a NAS's refusal of a two-factor step.
QString totpErrorMessage(const ApiException &error);

} // namespace kestrova
