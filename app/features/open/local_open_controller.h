#pragma once

#include "features/open/local_open_registry.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class Container;

// The local-open screen's controller: it turns the batch of its token into
// viewers. All pictures go into one image viewer that takes the screen's
// place; videos and music go to the computer's default applications (or, where
// installed applications do not open them, to the in-app players on top).
class LocalOpenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // Something of the batch can be shown; otherwise the screen says the file is gone.
    Q_PROPERTY(bool hasFiles READ hasFiles NOTIFY sessionsChanged)

public:
    using QObject::QObject;

    QString token() const { return _token; }
    void setToken(const QString &token);
    bool hasFiles() const { return !_sessions.isEmpty(); }

    // Opens the batch, once; the screen calls it after its first frame.
    Q_INVOKABLE void open();
    Q_INVOKABLE void goHome();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void tokenChanged();
    void sessionsChanged();

private:
    void loadSessions();

    Container *_container = nullptr;
    QString _token;
    QList<LocalOpenSession> _sessions;
    bool _opened = false;
};

} // namespace kestrova
