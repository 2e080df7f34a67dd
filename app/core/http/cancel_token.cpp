/*
 * Cancels a token at most once, keeping the first reason and signalling only then.
 */
#include "core/http/cancel_token.h"

namespace kestrova {

void CancelToken::cancel(const QString &reason)
{
    if (_cancelled)
        return;
    _cancelled = true;
    _reason = reason;
    emit cancelled();
}

} // namespace kestrova
