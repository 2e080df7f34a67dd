/*
 * Exposes the validators to QML, turning a pass (no message) into an empty string so screens can
 * test for "" directly.
 */
#include "features/auth/form_rules.h"

#include "features/auth/form_validators.h"

namespace kestrova {

QString FormRules::validateOtp(const QString &text) const
{
    return kestrova::validateOtp(text).value_or(QString());
}

QString FormRules::validateEmail(const QString &text) const
{
    return kestrova::validateEmail(text).value_or(QString());
}

QString FormRules::validateName(const QString &text) const
{
    return kestrova::validateName(text).value_or(QString());
}

} // namespace kestrova
