#pragma once

#include <stdexcept>

namespace kestrova {

// Phone recovery could not be turned off; the text is the user's sentence.
class E2eeRecoveryDisableException : public std::runtime_error {
public:
    E2eeRecoveryDisableException() : std::runtime_error("Phone recovery could not be turned off \u2014 try again.") {}
};

} // namespace kestrova
