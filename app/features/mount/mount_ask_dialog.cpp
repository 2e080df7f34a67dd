/*
 * Words the mount question and carries it between the dialog and its QML host: showMountAskDialog
 * emits askRequested with a request id and awaits the answer, while MountAskSource forwards that
 * signal to QML and hands the host's answer back by the same id.
 */
#include "features/mount/mount_ask_dialog.h"

namespace kestrova {
namespace {

// "A", "A and B", "A, B, and C".
QString joinMountNames(const QStringList &names)
{
    // One name stays as it is and two become "A and B"; an empty list gives empty text.
    if (names.size() < 3)
        return names.join(QStringLiteral(" and "));
    // For ["A", "B", "C"] this joins "A, B", then adds ", and C".
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + names.last();
}

} // namespace

QString mountAskText(const QStringList &names)
{
    // One name reads "Mount A as a drive on this computer?"; two or more say "drives".
    return QStringLiteral("Mount %1 as %2 on this computer?")
        .arg(joinMountNames(names), names.size() > 1 ? QStringLiteral("drives") : QStringLiteral("a drive"));
}

QCoro::Task<bool> MountAskDialog::showMountAskDialog(QStringList names)
{
    const QString text = mountAskText(names);
    auto answering = _requests.ask([&](int id) { emit askRequested(id, text); });
    const QVariant answer = co_await std::move(answering);
    // Only a boolean true mounts; any other answer, such as an empty QVariant, counts as no.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

const Provider<MountAskDialog> mountAskDialogProvider{
    "mountAskDialog", [](Container &) { return std::make_unique<MountAskDialog>(); }};

HostSource::Served MountAskSource::serve(Container &container)
{
    _dialog = &container.read(mountAskDialogProvider);
    connect(_dialog, &MountAskDialog::askRequested, this, &MountAskSource::askRequested);
    return Served{_dialog, &_dialog->hostRequests()};
}

void MountAskSource::answer(int id, bool mount)
{
    // Before serve has run, or once the dialog is gone, the answer is dropped.
    if (_dialog)
        _dialog->answer(id, mount);
}

} // namespace kestrova
