#pragma once

#include "core/bugreport/report_draft.h"
#include "core/bugreport/report_sink.h"
#include "core/bugreport/tab_position_store.h"

#include <QObject>

#include <functional>
#include <optional>

namespace kestrova {

class ReportBreadcrumbTrail;
class Clock;
class FileShareSink;
class LogBuffer;
class Outbox;
class SignalRegistry;

// The one way into a bug report: other parts ask it to open the report sheet;
// the sheet takes its draft from it and hands back what the user entered,
// which becomes a report that is queued in the outbox or shared as a file.
class BugReportController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int openRequests READ openRequests NOTIFY openRequested)
public:
    static constexpr int maxImages = 4;
    static constexpr qsizetype maxTextBytes = 32768;

    struct Parts {
        LogBuffer &logs;
        ReportBreadcrumbTrail &trail;
        SignalRegistry &signalRegistry;
        Outbox &outbox;
        FileShareSink &fileShare;
        Clock &clock;
        std::function<std::optional<QString>()> reporterUid;
        std::function<QString()> applicationSupportDirectory;
    };

    explicit BugReportController(Parts parts);

    int openRequests() const { return _openRequests; }
    // Asks the overlay to open the report sheet.
    Q_INVOKABLE void requestOpen();

    ReportDraft openDraft(std::optional<Attachment> screenshot) const;
    // Throws std::invalid_argument "at most 4 images" or "text exceeds 32768 bytes".
    BugReport build(const ReportDraft &draft, std::vector<Attachment> attachments, const QString &contact,
                    const QString &description) const;
    // Completes once the report is stored; delivery goes on in the background.
    QCoro::Task<> submit(BugReport report);
    QCoro::Task<SinkResult> email(BugReport report);

    std::optional<double> loadTabFraction() const;
    void saveTabFraction(double fraction) const;

signals:
    void openRequested();

private:
    Parts _parts;
    TabPositionStore _tabPosition;
    int _openRequests = 0;
};

} // namespace kestrova
