#pragma once

#include "platform/network/connectivity_kind.h"

#include <QObject>

#include <optional>
#include <stdexcept>

namespace kestrova {

// The platform could not tell what connectivity this computer has.
class ConnectivityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's view of this computer's network links: a one-shot check and a
// stream of changes (the `changed` signal with the latest report kept).
class ConnectivityReporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the platform once; throws ConnectivityError when it cannot answer.
    virtual ConnectivityKinds check() = 0;

    // The latest report of the stream; none before the first one.
    const std::optional<ConnectivityKinds> &latest() const { return _latest; }
    // The stream ended with an error; no report follows.
    bool streamFailed() const { return _failed; }

signals:
    // A new report arrived or the stream failed.
    void changed();

protected:
    void report(ConnectivityKinds kinds);
    void failStream();

private:
    std::optional<ConnectivityKinds> _latest;
    bool _failed = false;
};

} // namespace kestrova
