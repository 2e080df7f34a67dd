#pragma once

#include "platform/qml/host_requests.h"
#include "platform/qml/host_source.h"
#include "platform/state/container.h"

#include <QObject>
#include <QPointer>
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
    HostRequests &hostRequests() { return _requests; }

signals:
    void askRequested(int id, const QString &text);

private:
    HostRequests _requests;
};

extern const Provider<MountAskDialog> mountAskDialogProvider;

// The mount prompt's questions for the QML host that shows them.
class MountAskSource : public HostSource {
    Q_OBJECT
    QML_ELEMENT

public:
    using HostSource::HostSource;

    Q_INVOKABLE void answer(int id, bool mount);

signals:
    void askRequested(int id, const QString &text);

protected:
    Served serve(Container &container) override;

private:
    QPointer<MountAskDialog> _dialog;
};

} // namespace kestrova
