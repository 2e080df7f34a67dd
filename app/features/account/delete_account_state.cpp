/*
 * Decides from the listed pool files which NASes need a keep-or-delete choice, whether deletion
 * may go ahead, and which choices are sent.
 */
#include "features/account/delete_account_state.h"

namespace kestrova {

bool DeleteAccountState::needsChoice(const QString &registryKey) const
{
    const auto found = poolFiles.find(registryKey);
    // Unreachable listings (nullopt) and empty ones need no choice.
    return found != poolFiles.end() && found->second && !found->second->isEmpty();
}

bool DeleteAccountState::canDelete() const
{
    for (const auto &[key, files] : poolFiles) {
        if (needsChoice(key) && !choices.contains(key))
            return false;
    }
    return true;
}

std::map<QString, PoolChoice> DeleteAccountState::choicesToSend() const
{
    std::map<QString, PoolChoice> sent;
    for (const auto &[key, files] : poolFiles) {
        const auto chosen = choices.find(key);
        // E.g. A has files and the user chose delete, and B is unreachable, so the result is {A:
        // delete, B: keep}.
        sent[key] = needsChoice(key) && chosen != choices.end() ? chosen->second : PoolChoice::keep;
    }
    return sent;
}

} // namespace kestrova
