#pragma once

#include "platform/time/timer.h"

#include <QTimer>

#include <limits>

namespace kestrova {

// A Qt timer that also handles intervals beyond QTimer's limit of about
// 24.8 days by waiting in steps and firing once the whole interval passed.
class ChainedTimer final : public Timer {
    Q_OBJECT
public:
    // The longest step one QTimer can be given.
    static constexpr std::chrono::milliseconds qtTimerLimit{std::numeric_limits<int>::max()};

    explicit ChainedTimer(std::chrono::milliseconds maxStep = qtTimerLimit);

    void start(std::chrono::milliseconds interval) override;
    void stop() override;
    bool isActive() const override;

private:
    void startStep();
    void onStepElapsed();

    const std::chrono::milliseconds _maxStep;
    QTimer _step;
    std::chrono::milliseconds _interval{0};
    std::chrono::milliseconds _remaining{0};
};

} // namespace kestrova
