/*
 * Gives each of the three event-stream seams a do-nothing implementation as its provider's
 * default: no folder to reload, no browsed NAS or open drive, no notifications and no update
 * handling. With these in place, route() still bumps the counters and the event is still emitted,
 * while every call into a seam returns at once without effect.
 */
#include "core/events/realtime_file_browser.h"
#include "core/events/realtime_notification_centre.h"
#include "core/events/realtime_update_controller.h"

namespace kestrova {
namespace {

class NoFileBrowser final : public RealtimeFileBrowser {
public:
    void scheduleRealtimeRefresh() override {}
    // Both ids are empty, so the drive-gone check in route() never matches.
    std::optional<QString> browseNasId() const override { return std::nullopt; }
    std::optional<QString> driveId() const override { return std::nullopt; }
    void markDriveGone(const QString &) override {}
};

class NoNotificationCentre final : public RealtimeNotificationCentre {
public:
    // No event yields a notification, so nothing is ever appended.
    std::optional<std::any> fromEvent(const Json &) override { return std::nullopt; }
    void append(std::any) override {}
    void appendFileChange(std::any) override {}
};

class NoUpdateController final : public RealtimeUpdateController {
public:
    void ingest(const Json &) override {}
};

} // namespace

const Provider<RealtimeFileBrowser> realtimeFileBrowserProvider{
    "realtimeFileBrowser", [](Container &) { return std::make_unique<NoFileBrowser>(); }};
const Provider<RealtimeNotificationCentre> realtimeNotificationCentreProvider{
    "realtimeNotificationCentre", [](Container &) { return std::make_unique<NoNotificationCentre>(); }};
const Provider<RealtimeUpdateController> realtimeUpdateControllerProvider{
    "realtimeUpdateController", [](Container &) { return std::make_unique<NoUpdateController>(); }};

} // namespace kestrova
