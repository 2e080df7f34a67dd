#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArray>

namespace kestrova {

// Bytes from the operating system's cryptographically secure generator
// (through libcrypto). Throws std::runtime_error when it cannot deliver.
QByteArray secureRandomBytes(qsizetype count);
SecretBytes secureRandomSecret(qsizetype count);
void fillSecureRandom(unsigned char *out, qsizetype count);

} // namespace kestrova
