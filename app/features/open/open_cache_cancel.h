#pragma once

#include "platform/async/completion.h"

#include <memory>

namespace kestrova {

// A one-shot cancel signal; copies share it.
class OpenCacheCancel {
public:
    void cancel() const { _fired->complete(); }
    bool fired() const { return _fired->isDone(); }
    const std::shared_ptr<Completion> &completion() const { return _fired; }

private:
    std::shared_ptr<Completion> _fired = std::make_shared<Completion>();
};

} // namespace kestrova
