#pragma once

#include <stdexcept>

namespace kestrova {

// AES-256-GCM refused to open a message: a wrong key, or any changed,
// reordered, cut or foreign byte of what was sealed.
class CipherAuthenticationError : public std::runtime_error {
public:
    CipherAuthenticationError() : std::runtime_error("the sealed data did not authenticate") {}
};

} // namespace kestrova
