#pragma once

#include <string>
#include <vector>

namespace kestrova::host {

// Where the paths that another start of the program hands over go: the
// running instance's queue of incoming files, and its window.
class HandoverReceiver {
public:
    virtual ~HandoverReceiver() = default;

    // Queues the paths (possibly none) for the application.
    virtual void DeliverIncomingPaths(std::vector<std::string> paths) = 0;
    virtual void BringToFront() = 0;
};

} // namespace kestrova::host
