/*
 * Maps a sign-in screen name to its QML file in the resource tree. Only the seven listed names
 * resolve: "OtpScreen" gives .../auth/qml/OtpScreen.qml, and any other name gives an empty URL.
 */
#include "features/auth/auth_screens.h"

#include <QStringList>

namespace kestrova {

QUrl authScreen(const QString &name)
{
    static const QStringList known{QStringLiteral("LoginScreen"),           QStringLiteral("SplashScreen"),
                                   QStringLiteral("TotpSetupScreen"),       QStringLiteral("TotpVerifyScreen"),
                                   QStringLiteral("PhoneVerificationScreen"), QStringLiteral("OtpScreen"),
                                   QStringLiteral("ProfileCompletionScreen")};
    if (!known.contains(name))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/auth/qml/%1.qml").arg(name));
}

} // namespace kestrova
