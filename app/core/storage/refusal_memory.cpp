/*
 * Keeps the refusal state shared by the secure-storage wrappers. A refusal resets answering and
 * clears let-through keys, and the next answer sets answering once and signals it.
 */
#include "core/storage/refusal_memory.h"

namespace kestrova {

std::shared_ptr<RefusalMemory> RefusalMemory::processWide()
{
    // Function-local static: created on the first call and returned for every later one.
    static const auto memory = std::make_shared<RefusalMemory>();
    return memory;
}

bool RefusalMemory::rememberRefusal()
{
    const bool first = !_refused;
    _refused = true;
    // Resetting answering lets the next answer signal answeringAgain once more.
    _answering = false;
    _letThrough.clear();
    return first;
}

void RefusalMemory::rememberAnswer()
{
    if (!_refused || _answering)
        return;
    _answering = true;
    emit answeringAgain();
}

void RefusalMemory::addOwnKey(const QString &key)
{
    if (!_ownKeys.contains(key))
        _ownKeys.append(key);
}

void RefusalMemory::letThrough(const QString &key)
{
    // Ignored until the store has answered after the refusal.
    if (_answering)
        _letThrough.insert(key);
}

} // namespace kestrova
