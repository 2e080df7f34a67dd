#pragma once

#include "platform/network/connectivity_reporter.h"

namespace kestrova::testing {

// Connectivity that a test sets: the one-shot answer, reports on the stream,
// and failures of either.
class FakeConnectivityReporter final : public ConnectivityReporter {
    Q_OBJECT
public:
    ConnectivityKinds check() override;

    void setAnswer(ConnectivityKinds kinds) { _answer = std::move(kinds); }
    void failChecks(bool fail = true) { _failChecks = fail; }
    int checkCount() const { return _checks; }

    void push(ConnectivityKinds kinds) { report(std::move(kinds)); }
    void breakStream() { failStream(); }

private:
    ConnectivityKinds _answer;
    bool _failChecks = false;
    int _checks = 0;
};

} // namespace kestrova::testing
