/*
 * Holds sinks with distinct ids and delivers one report to them in order, with one result for each
 * sink that is not skipped.
 */
#include "core/bugreport/multi_sink.h"

#include "platform/logging/error_type_name.h"

#include <stdexcept>

namespace kestrova {

MultiSink::MultiSink(std::vector<std::shared_ptr<ReportSink>> sinks) : _sinks(std::move(sinks))
{
    QSet<QString> ids;
    for (const auto &sink : _sinks) {
        // The later of two sinks with the same id is the one reported.
        if (ids.contains(sink->id()))
            throw std::invalid_argument("Duplicate ReportSink id: \"" + sink->id().toStdString() + "\"");
        ids.insert(sink->id());
    }
}

QCoro::Task<MultiSink::Results> MultiSink::sendAll(BugReport report, QSet<QString> skip)
{
    Results results;
    for (const auto &sink : _sinks) {
        const QString id = sink->id();
        if (skip.contains(id))
            continue;
        SinkResult result;
        try {
            result = co_await sink->send(report);
        } catch (...) {
            result = SinkResult{SinkStatus::retryable, currentErrorTypeName(), std::nullopt};
        }
        if (result.remoteId)
            report = report.copyWith({{id, *result.remoteId}});
        results.emplace_back(id, std::move(result));
    }
    co_return results;
}

} // namespace kestrova
