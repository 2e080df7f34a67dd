#pragma once

#include <QObject>

#include <chrono>

namespace kestrova {

// A timer made by a Clock: real in the application, virtual in tests.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { _singleShot = singleShot; }
    bool isSingleShot() const { return _singleShot; }

signals:
    void timeout();

private:
    bool _singleShot = false;
};

} // namespace kestrova
