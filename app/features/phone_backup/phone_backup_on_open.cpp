/*
 * Supplies the phone-backup interfaces for a computer, which defines no phone backups. One class
 * implements all three interfaces: it reports an empty list and ignores schedule and lifecycle
 * calls. Each provider creates its own instance of it.
 */
#include "features/phone_backup/phone_backup_on_open.h"

namespace kestrova {
namespace {

class NoPhoneBackups final : public LocalPhoneBackups, public PhoneBackupSchedule, public PhoneBackupOnOpen {
public:
    // An empty list rather than none, so the list reads as loaded instead of still loading.
    std::optional<QList<PhoneBackup>> backups() const override { return QList<PhoneBackup>(); }
    void sync(const QList<PhoneBackup> &) override {}
    void onAuthenticated(Qt::ApplicationState) override {}
    void onResume() override {}
};

} // namespace

const Provider<LocalPhoneBackups> localPhoneBackupsProvider{
    "localPhoneBackups", [](Container &) -> std::unique_ptr<LocalPhoneBackups> {
        return std::make_unique<NoPhoneBackups>();
    }};

const Provider<PhoneBackupSchedule> phoneBackupScheduleProvider{
    "phoneBackupSchedule", [](Container &) -> std::unique_ptr<PhoneBackupSchedule> {
        return std::make_unique<NoPhoneBackups>();
    }};

const Provider<PhoneBackupOnOpen> phoneBackupOnOpenProvider{
    "phoneBackupOnOpen", [](Container &) -> std::unique_ptr<PhoneBackupOnOpen> {
        return std::make_unique<NoPhoneBackups>();
    }};

bool isPhoneBackupTask(const QString &taskName)
{
    // Either task name counts as a phone-backup run.
    return taskName == QLatin1String("phoneBackupTask") || taskName == QLatin1String("kestrova-phone-backup");
}

// This computer defines no phone backups, so none is ever due.
QCoro::Task<> runAllDue(Container &)
{
    co_return;
}

} // namespace kestrova
