#pragma once

#include "features/open/local_open_types.h"
#include "platform/state/provider.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The one notice about handed-over files that could not be shown.
struct IncomingNotice {
    QString title;
    QString body;

    bool operator==(const IncomingNotice &) const = default;
};

// "photos, videos and music": the kinds among the types, in a fixed order.
QString acceptedKindsText(const QList<LocalOpenType> &types);

IncomingNotice cannotShowNotice(const QStringList &refusedNames, const QString &acceptedKinds, int failed,
                                int tooLarge);

// Where the incoming-files handling shows its notice; the window's notice
// host (IncomingNoticeSource) shows it, and nothing shows without one.
class IncomingNotices : public QObject {
    Q_OBJECT
public:
    void show(const IncomingNotice &notice) { emit shown(notice.title, notice.body); }

signals:
    void shown(const QString &title, const QString &body);
};

extern const Provider<IncomingNotices> incomingNoticesProvider;

// The notices for the QML that shows them.
class IncomingNoticeSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    using QObject::QObject;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void notice(const QString &title, const QString &body);
};

} // namespace kestrova
