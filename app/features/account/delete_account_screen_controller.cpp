/*
 * Adapts DeleteAccountController for QML. It creates the controller once the component completes,
 * forwards its changed signal, and flattens its state into strings, flags and per-NAS maps.
 * Choices come in as strings and become PoolChoice values. A confirmation runs detached on the
 * controller. When the phone must be confirmed, it emits reauthRequested and waits for
 * reauthAnswered, which reauthFinished or the destructor emits.
 */
#include "features/account/delete_account_screen_controller.h"

#include "features/account/delete_account_controller.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace kestrova {
namespace {

QString poolRow(const PoolFileItem &item)
{
    // Encrypted items show no path.
    if (item.encrypted)
        return QStringLiteral("Encrypted item");
    if (!item.isDir)
        return item.path;
    // E.g. "Photos (1 file)" or "Docs (12 files)".
    return QStringLiteral("%1 (%2 %3)")
        .arg(item.path)
        .arg(item.fileCount)
        .arg(item.fileCount == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QVariantMap entryView(const DeleteAccountState &state, const DeletionPreviewEntry &entry)
{
    QVariantMap view{{QStringLiteral("registryKey"), entry.registryKey},
                     {QStringLiteral("nasName"), entry.nasName},
                     {QStringLiteral("line"), entry.line()},
                     {QStringLiteral("pool"), QStringLiteral("none")}};
    const auto listed = state.poolFiles.find(entry.registryKey);
    // NASes that stay claimed, or that have no listing, keep pool "none".
    if (entry.outcome != DeletionOutcome::unclaim || listed == state.poolFiles.end())
        return view;
    // A listing that failed shows the NAS as unreachable.
    if (!listed->second) {
        view[QStringLiteral("pool")] = QStringLiteral("unreachable");
        return view;
    }
    const PoolFiles &files = *listed->second;
    if (files.isEmpty()) {
        view[QStringLiteral("pool")] = QStringLiteral("empty");
        return view;
    }
    QStringList rows;
    for (const PoolFileItem &item : files.items)
        rows.append(poolRow(item));
    if (files.moreCount() > 0)
        rows.append(QStringLiteral("and %1 more").arg(files.moreCount()));
    const auto chosen = state.choices.find(entry.registryKey);
    QString choice;
    // With no choice made yet, choice is an empty string.
    if (chosen != state.choices.end())
        choice = poolChoiceName(chosen->second);
    QStringList keepNotes;
    // The encryption note appears only when a listed item is encrypted; the photo-album note
    // always appears.
    if (files.anyEncrypted())
        keepNotes.append(QStringLiteral("Encrypted items are kept but stay locked. Only your recovery words can open them."));
    keepNotes.append(QStringLiteral("Photo albums on this NAS are not kept, but the files in them are."));
    view[QStringLiteral("pool")] = QStringLiteral("files");
    view[QStringLiteral("rows")] = rows;
    view[QStringLiteral("choice")] = choice;
    view[QStringLiteral("deleteNote")] =
        QStringLiteral("Everything in this list is deleted from %1, %2 in photo albums included. This can't be undone.")
            .arg(entry.nasName, files.anyEncrypted() ? QStringLiteral("encrypted items and files") : QStringLiteral("files"));
    view[QStringLiteral("keepNotes")] = keepNotes;
    return view;
}

} // namespace

DeleteAccountScreenController::DeleteAccountScreenController(QObject *parent) : QObject(parent) {}

// A confirmation still asked for counts as refused.
DeleteAccountScreenController::~DeleteAccountScreenController()
{
    // Disconnects first so the controller's later changes no longer reach this object.
    if (_controller)
        disconnect(_controller.get(), nullptr, this, nullptr);
    // Lets a pending reauthenticate coroutine resume with false; with none waiting, the signal
    // reaches no one.
    emit reauthAnswered(false);
}

void DeleteAccountScreenController::componentComplete()
{
    Container *container = findContainer(this);
    // Without a container no controller is made, and phase stays "loading".
    if (!container)
        return;
    // The controller is made shared because confirm takes a shared_from_this reference to it.
    _controller = std::make_shared<DeleteAccountController>(*container);
    connect(_controller.get(), &DeleteAccountController::changed, this, &DeleteAccountScreenController::changed);
    emit changed();
}

QString DeleteAccountScreenController::phase() const
{
    if (!_controller || _controller->phase() == DeleteAccountController::Phase::loading)
        return QStringLiteral("loading");
    return _controller->phase() == DeleteAccountController::Phase::failed ? QStringLiteral("failed")
                                                                          : QStringLiteral("ready");
}

QVariantList DeleteAccountScreenController::entries() const
{
    QVariantList entries;
    // Entries, error, canDelete and anyChoiceNeeded all stay empty or false until ready.
    if (phase() != QLatin1String("ready"))
        return entries;
    const DeleteAccountState &state = _controller->state();
    for (const DeletionPreviewEntry &entry : state.preview)
        entries.append(entryView(state, entry));
    return entries;
}

QString DeleteAccountScreenController::error() const
{
    return phase() == QLatin1String("ready") ? _controller->state().error.value_or(QString()) : QString();
}

bool DeleteAccountScreenController::deleting() const
{
    // This reads the flag whatever the phase is.
    return _controller && _controller->state().deleting;
}

bool DeleteAccountScreenController::canDelete() const
{
    return phase() == QLatin1String("ready") && _controller->state().canDelete();
}

bool DeleteAccountScreenController::anyChoiceNeeded() const
{
    if (phase() != QLatin1String("ready"))
        return false;
    const DeleteAccountState &state = _controller->state();
    // True when any listed NAS has files, whether or not a choice was already made.
    return std::any_of(state.poolFiles.begin(), state.poolFiles.end(),
                       [&state](const auto &listed) { return state.needsChoice(listed.first); });
}

void DeleteAccountScreenController::reload()
{
    if (_controller)
        _controller->reload();
}

void DeleteAccountScreenController::choose(const QString &registryKey, const QString &choice)
{
    if (_controller)
        _controller->choose(registryKey, choice == QLatin1String("delete") ? PoolChoice::deleteFiles : PoolChoice::keep);
}

void DeleteAccountScreenController::confirm()
{
    if (!_controller)
        return;
    QPointer self(this);
    // The lambda holds a QPointer, so asking after this screen is gone answers false.
    auto reauthenticate = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        emit self->reauthRequested();
        // Waits for the next reauthAnswered emission and returns its value.
        const bool confirmed = co_await qCoro(self.data(), &DeleteAccountScreenController::reauthAnswered);
        co_return confirmed;
    };
    // The task is tied to the controller rather than to this screen.
    detach(_controller->confirm(std::move(reauthenticate)), _controller.get(), QStringLiteral("DeleteAccountScreen"));
}

void DeleteAccountScreenController::reauthFinished(bool confirmed)
{
    // Resumes the waiting reauthenticate coroutine with the panel's answer.
    emit reauthAnswered(confirmed);
}

} // namespace kestrova
