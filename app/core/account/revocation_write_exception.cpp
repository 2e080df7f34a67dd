/*
 * Formats a revocation write failure as text. The constructor fills _what from toString() after
 * _message and _permanent, which are declared first, so what() returns stable storage.
 */
#include "core/account/revocation_write_exception.h"

namespace kestrova {

RevocationWriteException::RevocationWriteException(QString message, bool permanent)
    : _message(std::move(message)), _permanent(permanent), _what(toString().toStdString())
{
}

QString RevocationWriteException::toString() const
{
    return QStringLiteral("RevocationWriteException(%1): %2")
        .arg(_permanent ? QStringLiteral("true") : QStringLiteral("false"), _message);
}

} // namespace kestrova
