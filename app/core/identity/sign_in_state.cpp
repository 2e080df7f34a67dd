#include "core/identity/sign_in_state.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace kestrova {

// Makes and checks the sign-in state value. Four random 32-bit words become base64url text. The
// check compares two texts without stopping at the first byte that differs.
QString makeSignInState()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool signInStateMatches(const QString &expected, const QString &received)
{
    const QByteArray a = expected.toUtf8();
    const QByteArray b = received.toUtf8();
    // Only a length mismatch returns early, so the timing can show a length difference but not
    // where two equal-length texts differ.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace kestrova
