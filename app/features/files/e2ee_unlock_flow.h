#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace kestrova {

class E2eeRepository;
class E2eeUnlockPrompts;
struct E2eeSessionState;
template <class T>
class StateNotifier;

// Unlocking the encryption session before the file browser enters or creates
// an encrypted folder. Each step answers false when the session stays locked
// or the asking screen is gone by then.
class E2eeUnlockFlow {
public:
    E2eeUnlockFlow(E2eeUnlockPrompts &prompts, E2eeRepository &keys, const StateNotifier<E2eeSessionState> &session)
        : _prompts(prompts), _keys(keys), _session(session)
    {
    }

    // Entering a locked folder: the unlock dialog, and set-up when chosen there.
    QCoro::Task<bool> unlockToOpen(QPointer<QObject> screen);
    // Creating one: set-up first when the NAS holds no keys for this user,
    // else the unlock dialog. Throws the failure of reading the keys.
    QCoro::Task<bool> unlockToCreate(QPointer<QObject> screen);
    // Before encrypted entries come back from the trash: the unlock dialog
    // alone; choosing set-up there does not unlock.
    QCoro::Task<bool> ensureUnlocked(QPointer<QObject> screen);

private:
    bool _unlocked() const;
    QCoro::Task<bool> _setUp(QPointer<QObject> screen);
    QCoro::Task<bool> _unlockThroughDialog(QPointer<QObject> screen);

    E2eeUnlockPrompts &_prompts;
    E2eeRepository &_keys;
    const StateNotifier<E2eeSessionState> &_session;
};

} // namespace kestrova
