#pragma once

#include "core/bugreport/attachment.h"
#include "core/bugreport/breadcrumb.h"
#include "core/bugreport/signal_registry.h"
#include "platform/json/json.h"
#include "platform/logging/log_entry.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace kestrova {

// Sink id to the id that sink's receiver gave the report, in the order learnt.
using RemoteIds = SignalMap;

// A stored report of a schema this version cannot read.
class BugReportSchemaTooNewException : public std::runtime_error {
public:
    static constexpr qint64 maxSupportedVersion = 1;
    explicit BugReportSchemaTooNewException(qint64 storedVersion);
    qint64 storedVersion() const { return _storedVersion; }

private:
    qint64 _storedVersion;
};

struct BugReportFields {
    QString id;
    Timestamp createdAt;
    QString text;
    SignalMap signalValues;
    std::vector<Breadcrumb> breadcrumbs;
    std::vector<LogEntry> logs;
    std::vector<LogEntry> previousSessionLogs;
    std::vector<Attachment> attachments;
    RemoteIds remoteIds;
    std::optional<QString> reporterUid;
    std::optional<QString> contact;
};

// One report, fixed when made: its time is held in UTC and its text is
// redacted on every construction, also from stored JSON. The contact is the
// one text that is never masked.
class BugReport {
public:
    static constexpr qint64 schemaVersion = 1;

    explicit BugReport(BugReportFields fields);

    const QString &id() const { return _f.id; }
    const Timestamp &createdAt() const { return _f.createdAt; }
    const QString &text() const { return _f.text; }
    const SignalMap &signalValues() const { return _f.signalValues; }
    std::optional<QString> signal(const QString &name) const { return signalValue(_f.signalValues, name); }
    const std::vector<Breadcrumb> &breadcrumbs() const { return _f.breadcrumbs; }
    const std::vector<LogEntry> &logs() const { return _f.logs; }
    const std::vector<LogEntry> &previousSessionLogs() const { return _f.previousSessionLogs; }
    const std::vector<Attachment> &attachments() const { return _f.attachments; }
    const RemoteIds &remoteIds() const { return _f.remoteIds; }
    std::optional<QString> remoteId(const QString &sinkId) const { return signalValue(_f.remoteIds, sinkId); }
    const std::optional<QString> &reporterUid() const { return _f.reporterUid; }
    const std::optional<QString> &contact() const { return _f.contact; }

    // The id without dashes, first six characters.
    QString shortId() const;
    // This report with the given remote ids added (a known sink id is replaced).
    BugReport copyWith(const RemoteIds &remoteIds) const;

    Json toEnvelopeJson() const;
    Json toLogsJson() const;
    // The envelope, then "logs" and "attachments": the file "report.json".
    Json toStorageJson() const;
    // Throws BugReportSchemaTooNewException for a newer schema and
    // JsonDecodeError for any missing key, wrong type or bad time.
    static BugReport fromStorageJson(const Json &document, std::vector<Attachment> attachments);

    static Json logsJson(const std::vector<LogEntry> &current, const std::vector<LogEntry> &previous);

private:
    BugReportFields _f;
};

// A fresh version-4 UUID from the secure random generator.
QString newReportId();

} // namespace kestrova
