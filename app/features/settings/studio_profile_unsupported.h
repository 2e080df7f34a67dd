#pragma once

#include <exception>

namespace kestrova {

// The NAS has no studio-profile endpoint: it is too old for studio branding.
class StudioProfileUnsupported : public std::exception {
public:
    const char *what() const noexcept override { return "the NAS does not support studio branding"; }
};

} // namespace kestrova
