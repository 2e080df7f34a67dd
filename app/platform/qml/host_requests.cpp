/*
 * Keeps the open questions by id. ask stores a Pending and suspends on its completion; answer
 * takes it out and completes it; the last detachHost answers every open question with an invalid
 * value.
 */
#include "platform/qml/host_requests.h"

#include "platform/async/completion.h"

namespace kestrova {

struct HostRequests::Pending {
    std::shared_ptr<Completion> answered = std::make_shared<Completion>();
    QVariant value;
};

HostRequests::HostRequests() = default;
HostRequests::~HostRequests() = default;

void HostRequests::detachHost()
{
    // Earlier detaches only count down; the last one dismisses the open questions.
    if (--_hosts > 0)
        return;
    // Copied first, because answer removes entries from _pending.
    const QList<int> open = _pending.keys();
    for (const int id : open)
        answer(id, QVariant());
}

QCoro::Task<QVariant> HostRequests::ask(std::function<void(int id)> announce)
{
    if (!hasHost())
        co_return QVariant();
    const int id = ++_nextId;
    // The question outlives this object when the host goes with it.
    const auto pending = std::make_shared<Pending>();
    _pending.insert(id, pending);
    announce(id);
    auto waiting = Completion::wait(pending->answered);
    co_await std::move(waiting);
    co_return pending->value;
}

void HostRequests::answer(int id, const QVariant &value)
{
    const auto pending = _pending.take(id);
    if (!pending)
        return;
    pending->value = value;
    pending->answered->complete();
}

} // namespace kestrova
