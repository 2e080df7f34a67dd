#pragma once

#include "features/auth/phone_national_formatter.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class AuthController;

// The phone number form: a country code ("+91" at first) and a national
// number kept within that code's limit, composed into an E.164 number and
// sent an SMS code. It says `sent` on success (the form goes on to the code
// screen) and `failed` with the sentence to show otherwise.
class PhoneEntryController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY changed)
    Q_PROPERTY(QString national READ national NOTIFY nationalChanged)
    Q_PROPERTY(QString numberError READ numberError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit PhoneEntryController(QObject *parent = nullptr);
    ~PhoneEntryController() override;

    QString countryCode() const { return _countryCode; }
    // A new country code cuts the national number to its limit at once.
    void setCountryCode(const QString &countryCode);
    QString national() const { return _national.text; }
    QString numberError() const { return _numberError; }
    bool busy() const { return _busy; }

    // The field's text after an edit (the cursor where the edit left it): what
    // the field must show, which may refuse or reshape the edit.
    Q_INVOKABLE QString editNational(const QString &text, int cursor);
    // The cursor of the field's text after `editNational`.
    Q_INVOKABLE int nationalCursor() const { return _national.selectionEnd; }
    // Composes the number of the two fields' texts and sends it a code.
    Q_INVOKABLE void send(const QString &countryCode, const QString &national);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // The national number was reshaped (or an edit refused): the field shows it.
    void nationalChanged();
    void sent();
    void failed(const QString &message);

private:
    QCoro::Task<> runSend(QString number);

    AuthController *_auth = nullptr;
    PhoneNationalFormatter _formatter;
    QString _countryCode = QStringLiteral("+91");
    TextFieldValue _national;
    QString _numberError;
    bool _busy = false;
};

} // namespace kestrova
