#pragma once

#include <QCoroTask>
#include <QHash>
#include <QVariant>

#include <functional>
#include <memory>

namespace kestrova {

class Completion;

// Questions a service puts to the window's QML host, each answered by its id.
// Without a host a question answers at once as dismissed (an invalid value),
// and so does every question still open when the last host goes.
class HostRequests {
public:
    HostRequests();
    ~HostRequests();

    bool hasHost() const { return _hosts > 0; }
    void attachHost() { ++_hosts; }
    void detachHost();

    // Opens a question, tells the host its id through `announce`, and
    // completes with the host's answer.
    QCoro::Task<QVariant> ask(std::function<void(int id)> announce);
    void answer(int id, const QVariant &value);

private:
    struct Pending;

    int _nextId = 0;
    int _hosts = 0;
    QHash<int, std::shared_ptr<Pending>> _pending;
};

} // namespace kestrova
