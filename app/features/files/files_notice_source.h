#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class FilesController;

// Hands the file browser's app-wide notices (changes the NAS refused, work
// queued for later) to the snack-bar host once each, then clears them.
class FilesNoticeSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    using QObject::QObject;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void notice(const QString &text);

private:
    void _deliver();

    FilesController *_files = nullptr;
};

} // namespace kestrova
