#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>

namespace kestrova {

// Awaits the next emission of an argument-less signal. The coroutine resumes
// from the event loop, once, however often the signal fires before that.
// (QCoro's own signal awaiter keeps one queued call per emission and resumes
// a finished waiter on the second.) The sender must outlive the wait.
template <class Sender, class Signal>
class NextSignal {
public:
    NextSignal(Sender *sender, Signal signal) : _sender(sender), _signal(signal) {}

    bool await_ready() const noexcept { return _sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            _sender.data(), _signal, _sender.data(), [waiting] { waiting.resume(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}

private:
    QPointer<Sender> _sender;
    Signal _signal;
};

template <class Sender, class Signal>
NextSignal<Sender, Signal> nextSignal(Sender *sender, Signal signal)
{
    return NextSignal<Sender, Signal>(sender, signal);
}

} // namespace kestrova
