#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kestrova {

// A one-shot event that any number of coroutines can wait for; once completed
// it stays completed, so later waiters pass at once.
class Completion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDone() const { return _done; }
    void complete();

    static QCoro::Task<> wait(std::shared_ptr<Completion> completion);
    // Completes `completion` when `work` ends, whether it succeeded or not.
    static void completeAfter(QCoro::Task<> work, std::shared_ptr<Completion> completion);

signals:
    void completed();

private:
    bool _done = false;
};

} // namespace kestrova
