#pragma once

#include <QByteArrayView>
#include <QString>

namespace kestrova {

// A name sealed as a wrapped blob of its UTF-8 bytes, written as base64url
// with padding. Every seal draws a new nonce, so two sealed texts of one
// name differ and can only be compared after unsealing.
QString sealName(const QString &name, QByteArrayView key);
// Also reads base64url without padding. Text that is not base64url or a
// plaintext that is not UTF-8 throws E2eeFormatException; the errors of
// unwrapKey pass unchanged.
QString unsealName(const QString &sealed, QByteArrayView key);

} // namespace kestrova
