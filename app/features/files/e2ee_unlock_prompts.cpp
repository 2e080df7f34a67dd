/*
 * Registers a fallback for the prompts: its dialog reports closed at once and its set-up never
 * finishes, so every unlock flow ends with the session locked.
 */
#include "features/files/e2ee_unlock_prompts.h"

namespace kestrova {
namespace {

class NoUnlockPrompts final : public E2eeUnlockPrompts {
public:
    QCoro::Task<E2eeUnlockOutcome> showUnlockDialog(QObject *) override { co_return E2eeUnlockOutcome::closed; }
    QCoro::Task<bool> pushSetUp(QObject *) override { co_return false; }
};

} // namespace

const Provider<E2eeUnlockPrompts> e2eeUnlockPromptsProvider{
    "e2eeUnlockPrompts", [](Container &) { return std::make_unique<NoUnlockPrompts>(); }};

} // namespace kestrova
