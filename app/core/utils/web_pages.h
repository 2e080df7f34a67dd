#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The maker's web site (a build setting, KESTROVA_WEBSITE_URL at run time).
QUrl websiteUrl();
QUrl privacyPolicyUrl();
QUrl deleteAccountPageUrl();
// The page of the latest program release.
QUrl latestReleasePageUrl();

// Opens the privacy policy in the system's default browser.
bool openPrivacyPolicy();
// Opens a web address in the system's default browser. Only http and https
// addresses are web pages; anything else is refused (false).
bool openDeleteAccountPage(const QUrl &address);
// Opens a web page (http or https only) in the system's default browser.
bool openWebPage(const QUrl &address);

// The same operations for screens.
class WebPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool openPrivacyPolicy() const { return kestrova::openPrivacyPolicy(); }
    Q_INVOKABLE bool openDeleteAccountPage(const QUrl &address) const
    {
        return kestrova::openDeleteAccountPage(address);
    }
    Q_INVOKABLE QUrl deleteAccountPageUrl() const { return kestrova::deleteAccountPageUrl(); }
};

} // namespace kestrova
