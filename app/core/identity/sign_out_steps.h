#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The steps of a sign-out that belong to other subsystems. The sign-out runs
// them at their places in its cascade; the application fills the slots where
// it plugs the subsystems in, and an empty slot is skipped.
struct SignOutSteps {
    // Synchronous, before anything is cleared: no key outlives the session.
    std::function<void()> lockEncryption;
    // The signed-out user's downloaded copies, in their namespace directory.
    std::function<QCoro::Task<>(QString namespaceDir)> clearOpenCache;
    // The push destination the NAS should forget with the session.
    std::function<QCoro::Task<std::optional<QString>>()> pushTokenForLogout;
    // Drive mounts, with their stored credentials.
    std::function<QCoro::Task<>()> unmountAll;
    // What screens keep of the user's files, notifications and searches.
    std::function<void()> forgetWhatScreensShow;
};

extern const Provider<SignOutSteps> signOutStepsProvider;

} // namespace kestrova
