#pragma once

#include "platform/async/completion.h"

#include <QCoroTask>

#include <memory>

namespace kestrova {

// Lets asynchronous steps run one at a time, in the order in which they asked
// for their turn; a step that fails or is dropped passes the turn on too.
class TurnQueue {
public:
    // Held while a step runs; its turn ends when it is destroyed.
    class Turn {
    public:
        explicit Turn(std::shared_ptr<Completion> ended) : _ended(std::move(ended)) {}
        Turn(Turn &&) noexcept = default;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn();

    private:
        std::shared_ptr<Completion> _ended;
    };

    // Waits until every turn asked for before has ended. The place in the
    // queue is taken when this is called, not when it is awaited.
    QCoro::Task<Turn> next();

private:
    std::shared_ptr<Completion> _lastEnded;
};

} // namespace kestrova
