#include "core/storage/refusal_memory.h"

namespace kestrova {

std::shared_ptr<RefusalMemory> RefusalMemory::processWide()
{
    static const auto memory = std::make_shared<RefusalMemory>();
    return memory;
}

bool RefusalMemory::rememberRefusal()
{
    const bool first = !_refused;
    _refused = true;
    return first;
}

void RefusalMemory::addOwnKey(const QString &key)
{
    if (!_ownKeys.contains(key))
        _ownKeys.append(key);
}

} // namespace kestrova
