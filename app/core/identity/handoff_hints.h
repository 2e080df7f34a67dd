#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <optional>
#include <utility>

namespace kestrova {

// The step a web hand-off asks the application to continue with once signed in.
enum class HandoffStep { e2eeRecovery, deleteAccount };

// Holds one pending step; taking it clears it, so it acts once.
class HandoffStepHint {
public:
    explicit HandoffStepHint(std::optional<HandoffStep> step) : _step(step) {}

    std::optional<HandoffStep> take() { return std::exchange(_step, std::nullopt); }

private:
    std::optional<HandoffStep> _step;
};

// The NAS host a web hand-off came from; taking it clears it.
class NasHint {
public:
    explicit NasHint(std::optional<QString> host) : _host(std::move(host)) {}

    std::optional<QString> take() { return std::exchange(_host, std::nullopt); }

private:
    std::optional<QString> _host;
};

// What the start-up hands over; none in this build.
extern const Provider<std::optional<HandoffStep>> initialHandoffStepProvider;
extern const Provider<std::optional<QString>> initialNasHintProvider;

extern const Provider<HandoffStepHint> handoffStepHintProvider;
extern const Provider<NasHint> nasHintProvider;

} // namespace kestrova
