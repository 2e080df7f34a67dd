#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The texts of the phone-backup rows and of the space summary for QML. States
// go by their names ("waitingForWifi"); absent numbers and dates are undefined.
class BackupTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // { text, icon, tone: "success" | "muted" | "error" } of a backup state.
    Q_INVOKABLE QVariantMap stateLook(const QString &state) const;
    Q_INVOKABLE QString statusLine(const QString &state, const QVariant &lastBackup) const;
    Q_INVOKABLE QString albumSubtitle(const QVariant &itemCount, const QVariant &totalBytes, double unknownSizeCount,
                                      bool measuring, bool measureFailed) const;
    Q_INVOKABLE QString destinationNotice(const QStringList &others) const;
    Q_INVOKABLE bool spaceFits(double neededBytes, double freeBytes) const;
    Q_INVOKABLE QString spaceSummary(double neededBytes, double freeBytes, const QString &destinationLabel,
                                     double unknownCount) const;
};

} // namespace kestrova
