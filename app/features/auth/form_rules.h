#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The form validators for screens: each gives the sentence to show under the
// field, or "" when the text is valid.
class FormRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString validateOtp(const QString &text) const;
    Q_INVOKABLE QString validateEmail(const QString &text) const;
    Q_INVOKABLE QString validateName(const QString &text) const;
};

} // namespace kestrova
