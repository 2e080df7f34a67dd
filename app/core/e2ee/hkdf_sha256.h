#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArrayView>

namespace kestrova {

// HKDF with HMAC-SHA256, extract then expand (RFC 5869). An empty salt is
// the RFC's default salt.
SecretBytes hkdfSha256(QByteArrayView inputKeyingMaterial, QByteArrayView salt, QByteArrayView info,
                       qsizetype length);

} // namespace kestrova
