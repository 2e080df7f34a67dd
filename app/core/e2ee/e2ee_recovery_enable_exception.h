#pragma once

#include <stdexcept>

namespace kestrova {

// Phone recovery could not be armed on both sides; the text is the user's sentence.
class E2eeRecoveryEnableException : public std::runtime_error {
public:
    E2eeRecoveryEnableException()
        : std::runtime_error("Phone recovery could not be turned on \u2014 you can retry from Settings.")
    {
    }
};

} // namespace kestrova
