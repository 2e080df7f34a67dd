#pragma once

#include <QObject>

#include <utility>

namespace kestrova {

// Signal carrier for StateNotifier: templates cannot declare signals.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// A settable value that tells its watchers when it changes. Setting an equal
// value notifies nobody.
template <class T>
class StateNotifier : public StateNotifierBase {
public:
    explicit StateNotifier(T initial = T{}) : _value(std::move(initial)) {}

    const T &value() const { return _value; }

    void set(T next)
    {
        if (next == _value)
            return;
        _value = std::move(next);
        emit changed();
    }

private:
    T _value;
};

} // namespace kestrova
