#pragma once

#include "core/bugreport/report_sink.h"

#include <QSet>

#include <memory>
#include <vector>

namespace kestrova {

// The ordered sinks a report is delivered to.
class MultiSink {
public:
    using Results = std::vector<std::pair<QString, SinkResult>>;

    // Throws std::invalid_argument when two sinks share an id.
    explicit MultiSink(std::vector<std::shared_ptr<ReportSink>> sinks);

    const std::vector<std::shared_ptr<ReportSink>> &sinks() const { return _sinks; }
    bool isEmpty() const { return _sinks.empty(); }

    // Sends to every sink not skipped, in order; a sink that throws counts as
    // retryable with the error's type name. A remote id one sink gives is
    // handed on to the following ones.
    QCoro::Task<Results> sendAll(BugReport report, QSet<QString> skip);

private:
    std::vector<std::shared_ptr<ReportSink>> _sinks;
};

} // namespace kestrova
