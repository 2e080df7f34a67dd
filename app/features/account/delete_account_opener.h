#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace kestrova {

// Opens a web address in the system browser; false when it could not.
using DeleteAccountOpener = std::function<QCoro::Task<bool>(QUrl address)>;
extern const Provider<DeleteAccountOpener> deleteAccountOpenerProvider;

// The maker's delete-account web page, for screens.
class DeleteAccountPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DeleteAccountPage(DeleteAccountOpener &opener) : _opener(opener) {}
    static DeleteAccountPage *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Q_INVOKABLE void open();

private:
    DeleteAccountOpener &_opener;
};

} // namespace kestrova
