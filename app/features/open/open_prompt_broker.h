#pragma once

#include "features/open/open_prompts.h"
#include "platform/qml/host_requests.h"
#include "platform/qml/host_source.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The open prompts as requests to the window's prompt host
// (OpenPromptSource in QML), each answered by its id. Without a host every
// prompt answers at once as dismissed.
class OpenPromptBroker : public QObject, public OpenPrompts {
    Q_OBJECT
public:
    QCoro::Task<std::optional<OpenAction>> fallbackSheet(QObject *context, bool offersBrowser, QString message) override;
    QCoro::Task<std::optional<DesktopApp>> chooseApp(QObject *context, QList<DesktopApp> apps) override;
    std::unique_ptr<OpenProgress> showProgress(QObject *context, QString title, OpenCacheCancel cancel) override;
    void showOpenFailed(QObject *context, QString name) override;

    // From the host: the answer of a request (undefined when dismissed), and
    // the cancel action of a progress dialog.
    void answer(int id, const QVariant &value);
    void cancelProgress(int id);

    bool hasHost() const { return _requests.hasHost(); }
    // Requests still open when the last host goes answer as dismissed.
    HostRequests &hostRequests() { return _requests; }

signals:
    void fallbackRequested(int id, QObject *context, bool offersBrowser, const QString &message);
    void appChoiceRequested(int id, QObject *context, const QVariantList &apps);
    void progressShown(int id, QObject *context, const QString &title);
    void progressChanged(int id, const QVariant &fraction);
    void progressClosed(int id);
    void openFailed(QObject *context, const QString &text);

private:
    class Progress;

    HostRequests _requests;
    int _nextProgressId = 0;
    QHash<int, OpenCacheCancel> _progressCancels;
};

// The prompts for the QML host that shows them.
class OpenPromptSource : public HostSource {
    Q_OBJECT
    QML_ELEMENT

public:
    using HostSource::HostSource;

    Q_INVOKABLE void answer(int id, const QVariant &value);
    Q_INVOKABLE void cancelProgress(int id);

signals:
    void fallbackRequested(int id, QObject *context, bool offersBrowser, const QString &message);
    void appChoiceRequested(int id, QObject *context, const QVariantList &apps);
    void progressShown(int id, QObject *context, const QString &title);
    void progressChanged(int id, const QVariant &fraction);
    void progressClosed(int id);
    void openFailed(QObject *context, const QString &text);

protected:
    Served serve(Container &container) override;

private:
    QPointer<OpenPromptBroker> _broker;
};

} // namespace kestrova
