/*
 * Decides which encryption prompts to show before an encrypted folder is opened or created, or
 * before encrypted entries come back from the trash, then reads the session state to tell the
 * caller whether it may go on. Every entry point answers true at once when the session is already
 * unlocked. After each awaited prompt, each one checks that the asking screen still exists and
 * answers false if it was destroyed. Only creating reads the stored keys, to choose between the
 * set-up page and the unlock dialog.
 */
#include "features/files/e2ee_unlock_flow.h"

#include "core/e2ee/e2ee_repository.h"
#include "core/e2ee/e2ee_session_state.h"
#include "features/files/e2ee_unlock_prompts.h"
#include "platform/state/state_notifier.h"

namespace kestrova {

bool E2eeUnlockFlow::_unlocked() const
{
    return _session.value().unlocked;
}

QCoro::Task<bool> E2eeUnlockFlow::_setUp(QPointer<QObject> screen)
{
    auto settingUp = _prompts.pushSetUp(screen);
    const bool finished = co_await std::move(settingUp);
    // This reports whether set-up finished, not whether the session unlocked. A finished set-up
    // over a screen destroyed meanwhile still counts as false.
    co_return finished && screen;
}

QCoro::Task<bool> E2eeUnlockFlow::_unlockThroughDialog(QPointer<QObject> screen)
{
    auto asking = _prompts.showUnlockDialog(screen);
    const E2eeUnlockOutcome outcome = co_await std::move(asking);
    if (!screen)
        co_return false;
    if (outcome == E2eeUnlockOutcome::setUpChosen) {
        auto settingUp = _setUp(screen);
        co_return co_await std::move(settingUp);
    }
    // When the dialog closed any other way, only the session state says whether the user unlocked
    // it.
    co_return _unlocked();
}

QCoro::Task<bool> E2eeUnlockFlow::unlockToOpen(QPointer<QObject> screen)
{
    if (_unlocked())
        co_return true;
    auto asking = _prompts.showUnlockDialog(screen);
    const E2eeUnlockOutcome outcome = co_await std::move(asking);
    if (!screen)
        co_return false;
    if (outcome == E2eeUnlockOutcome::setUpChosen) {
        auto settingUp = _prompts.pushSetUp(screen);
        co_await std::move(settingUp);
    }
    // Whatever the page answered, only an open session shows the folder.
    co_return screen && _unlocked();
}

QCoro::Task<bool> E2eeUnlockFlow::unlockToCreate(QPointer<QObject> screen)
{
    if (_unlocked())
        co_return true;
    auto reading = _keys.getKeys();
    const auto keys = co_await std::move(reading);
    if (!screen)
        co_return false;
    // With no keys on the NAS there is nothing to unlock yet, so set-up comes first. A failure of
    // getKeys escapes the co_await above and reaches the caller.
    if (!keys) {
        auto settingUp = _setUp(screen);
        co_return co_await std::move(settingUp);
    }
    auto unlocking = _unlockThroughDialog(screen);
    co_return co_await std::move(unlocking);
}

QCoro::Task<bool> E2eeUnlockFlow::ensureUnlocked(QPointer<QObject> screen)
{
    if (_unlocked())
        co_return true;
    auto asking = _prompts.showUnlockDialog(screen);
    co_await std::move(asking);
    co_return screen && _unlocked();
}

} // namespace kestrova
