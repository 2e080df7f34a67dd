#pragma once

#include <QString>

#include <exception>

namespace kestrova {

// The user's sentence for a failed request of the encryption endpoints: a
// fixed sentence for the NAS codes that have one, the NAS's own message for
// other codes, and a generic sentence for anything that is not a NAS refusal.
QString e2eeErrorMessage(std::exception_ptr error);

} // namespace kestrova
