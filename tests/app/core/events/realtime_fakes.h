/*
 * Test doubles for the three realtime collaborators. Each override either records what it is given
 * in a public member or returns a value the test has set. A test can drive events through the code
 * under test and then read back the refreshes, drive-gone errors, notifications and ingested
 * events.
 */
#pragma once

#include "core/events/realtime_file_browser.h"
#include "core/events/realtime_notification_centre.h"
#include "core/events/realtime_update_controller.h"

#include <QStringList>

#include <vector>

namespace kestrova::testing {

class FakeFileBrowser final : public RealtimeFileBrowser {
public:
    void scheduleRealtimeRefresh() override { ++refreshes; }
    // Both getters return whatever the test put in browsing and openDrive; unset means none.
    std::optional<QString> browseNasId() const override { return browsing; }
    std::optional<QString> driveId() const override { return openDrive; }
    void markDriveGone(const QString &error) override { goneErrors << error; }

    int refreshes = 0;
    std::optional<QString> browsing;
    std::optional<QString> openDrive;
    QStringList goneErrors;
};

// Makes notifications of "alert:new" and of "file:" events that are not
// system changes, as the notification centre does; its values are the types.
class FakeNotificationCentre final : public RealtimeNotificationCentre {
public:
    std::optional<std::any> fromEvent(const Json &event) override
    {
        const auto type = event.find("type");
        if (type == event.end() || !type->is_string())
            return std::nullopt;
        const QString kind = QString::fromStdString(type->get<std::string>());
        // A missing or non-object "data", or a missing "system" key, counts as not a system
        // change.
        const bool system = event.contains("data") && event["data"].is_object() && event["data"].value("system", false);
        if (kind == QLatin1String("alert:new") || (kind.startsWith(QLatin1String("file:")) && !system))
            return std::any(kind);
        return std::nullopt;
    }
    // The any_cast assumes a QString, which is what fromEvent returns here; any other payload
    // throws std::bad_any_cast.
    void append(std::any notification) override { appended << std::any_cast<QString>(notification); }
    void appendFileChange(std::any notification) override { fileChanges << std::any_cast<QString>(notification); }

    QStringList appended;
    QStringList fileChanges;
};

class FakeUpdateController final : public RealtimeUpdateController {
public:
    void ingest(const Json &event) override { ingested.push_back(event); }
    std::vector<Json> ingested;
};

} // namespace kestrova::testing
