#include "platform/state/container.h"

namespace kestrova {

Container::~Container()
{
    dispose();
}

void Container::dispose()
{
    // Forget the lookups first so that a destructor reading the container sees
    // no half-destroyed object.
    _singles.clear();
    _families.clear();
    while (!_created.empty()) {
        auto newest = std::move(_created.back());
        _created.pop_back();
        newest.reset();
    }
}

} // namespace kestrova
