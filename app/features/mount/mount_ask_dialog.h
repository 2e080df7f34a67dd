#pragma once

#include "platform/qml/host_requests.h"
#include "platform/state/container.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// "Mount A, B, and C as drives on this computer?"
QString mountAskText(const QStringList &names);

// The mount prompt, shown by the window's host (MountAskSource in QML).
// Without a host, or when the person dismisses it, the answer is false.
class MountAskDialog : public QObject {
    Q_OBJECT
public:
    QCoro::Task<bool> showMountAskDialog(QStringList names);

    void answer(int id, bool mount) { _requests.answer(id, mount); }
    void attachHost() { _requests.attachHost(); }
    void detachHost() { _requests.detachHost(); }

signals:
    void askRequested(int id, const QString &text);

private:
    HostRequests _requests;
};

extern const Provider<MountAskDialog> mountAskDialogProvider;

// The mount prompt's questions for the QML host that shows them.
class MountAskSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    using QObject::QObject;
    ~MountAskSource() override;

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void answer(int id, bool mount);

signals:
    void askRequested(int id, const QString &text);

private:
    QPointer<MountAskDialog> _dialog;
};

} // namespace kestrova
