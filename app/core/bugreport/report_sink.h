#pragma once

#include "core/bugreport/bug_report.h"

#include <QCoroTask>

namespace kestrova {

enum class SinkStatus { ok, retryable, permanent };

QString sinkStatusName(SinkStatus status);

// What one sink made of one report.
struct SinkResult {
    SinkStatus status = SinkStatus::retryable;
    std::optional<QString> message;
    std::optional<QString> remoteId;

    bool isFinal() const { return status != SinkStatus::retryable; }
    // {"status", "message", "remote_id"}.
    Json toJson() const;
    // Throws JsonDecodeError for an unknown status or a non-text message or id.
    static SinkResult fromJson(const Json &object);
};

// A receiver of reports: the NAS, the cloud, or a shared bundle.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Unique within a sink set; keys the outbox's status file.
    virtual QString id() const = 0;
    // May also fail with an exception, which the sink set counts as retryable.
    virtual QCoro::Task<SinkResult> send(BugReport report) = 0;
};

} // namespace kestrova
