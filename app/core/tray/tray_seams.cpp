/*
 * Default seams for the tray: a sync with no pairs whose operations finish at once, and a window
 * slot that starts empty. With them the tray runs before folder sync or a window exist.
 */
#include "core/tray/tray_sync.h"

#include "platform/state/container.h"

namespace kestrova {
namespace {

class NoSyncPairs final : public TraySync {
public:
    QCoro::Task<QList<TraySyncPair>> pairs() override { co_return {}; }
    QCoro::Task<> syncNow() override { co_return; }
    QCoro::Task<> pause(QString) override { co_return; }
    QCoro::Task<> resume(QString) override { co_return; }
};

} // namespace

const Provider<TraySync> traySyncProvider{"traySync", [](Container &) { return std::make_unique<NoSyncPairs>(); }};

const Provider<TrayWindowSlot> trayWindowProvider{
    "trayWindow", [](Container &) { return std::make_unique<TrayWindowSlot>(); }};

} // namespace kestrova
