#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kestrova {

// A phone backup defined on this device, as its background schedule sees it.
struct PhoneBackup {
    QString id;
    bool active = false;
    bool wifiOnly = false;
};

// The phone backups defined on this device; none while they load. A
// computer has no phone photo library, so the default defines none.
class LocalPhoneBackups : public QObject {
    Q_OBJECT
public:
    virtual std::optional<QList<PhoneBackup>> backups() const = 0;

signals:
    void changed();
};

extern const Provider<LocalPhoneBackups> localPhoneBackupsProvider;

// Registers the background run of the phone backups to match the list.
class PhoneBackupSchedule {
public:
    virtual ~PhoneBackupSchedule() = default;

    virtual void sync(const QList<PhoneBackup> &backups) = 0;
};

extern const Provider<PhoneBackupSchedule> phoneBackupScheduleProvider;

// Runs the due phone backups when the application opens or comes back.
class PhoneBackupOnOpen {
public:
    virtual ~PhoneBackupOnOpen() = default;

    // Runs `onResume` when the application is in the foreground.
    virtual void onAuthenticated(Qt::ApplicationState state) = 0;
    virtual void onResume() = 0;
};

extern const Provider<PhoneBackupOnOpen> phoneBackupOnOpenProvider;

// The background task names that run the phone backups.
bool isPhoneBackupTask(const QString &taskName);

// Runs every due phone backup of this device, one after the other.
QCoro::Task<> runAllDue(Container &container);

} // namespace kestrova
