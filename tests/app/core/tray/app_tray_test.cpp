/*
 * Drives AppTray through fakes for the tray platform, sync service, clock and window. The tests
 * check the tooltip summary, the menu layout, what each menu click reaches, the periodic refresh
 * and shutdown. The fixture builds the tray on the first tray() call, so a test can set fake pairs
 * or platform availability before the tray exists. Coroutines are run to completion with runTask,
 * and the VirtualClock is advanced by hand to drive the refresh timer.
 */
#include "core/tray/app_tray.h"

#include "support/copy_of.h"
#include "support/fake_tray_platform.h"
#include "support/qt_message_capture.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <stdexcept>

namespace kestrova {
namespace {

using testing::FakeTray;
using testing::runTask;
using testing::VirtualClock;

// Records sync calls instead of performing them. reads counts pair reads, passes counts sync-now
// calls, and paused/resumed log ids in call order.
class FakeSync final : public TraySync {
public:
    QCoro::Task<QList<TraySyncPair>> pairs() override
    {
        ++reads;
        // Returns a copy, so a test may replace current between refreshes without touching what
        // the tray already holds.
        co_return testing::copyOf(current);
    }
    QCoro::Task<> syncNow() override
    {
        ++passes;
        co_return;
    }
    QCoro::Task<> pause(QString id) override
    {
        paused.append(id);
        co_return;
    }
    QCoro::Task<> resume(QString id) override
    {
        resumed.append(id);
        co_return;
    }

    QList<TraySyncPair> current;
    int reads = 0;
    int passes = 0;
    QStringList paused;
    QStringList resumed;
};

class FakeWindow final : public TrayWindow {
public:
    void show() override { shown = true; }
    void focus() override { focused = true; }
    void close() override { closed = true; }

    bool shown = false;
    bool focused = false;
    bool closed = false;
};

class AppTrayTest : public ::testing::Test {
protected:
    // The slot points at the fixture's window before any tray is built.
    AppTrayTest() { slot.window = &window; }

    AppTray &tray()
    {
        // Created lazily from the fakes, so fake state set earlier in a test is seen by init.
        if (!_tray)
            _tray = std::make_unique<AppTray>(AppTray::Collaborators{platform, sync, clock, slot, true});
        return *_tray;
    }

    FakeTray platform;
    FakeSync sync;
    VirtualClock clock;
    FakeWindow window;
    TrayWindowSlot slot;

private:
    std::unique_ptr<AppTray> _tray;
};

// terminal defaults to false. A terminal pair is reported as an error whatever its state.
TraySyncPair pair(const char *id, SyncPairState state, bool terminal = false)
{
    return {QString::fromLatin1(id), state, terminal};
}

TEST(TrayToolTipTest, TheWorstPairNamesTheState)
{
    using S = SyncPairState;
    // The cases show the precedence: error (or any terminal pair) over conflict, conflict over
    // syncing, syncing over paused, paused over idle. An empty list gets its own text.
    const struct {
        QList<TraySyncPair> pairs;
        const char *tip;
    } cases[] = {
        {{}, "Kestrova Sync — no folders paired"},
        {{pair("a", S::idle)}, "Kestrova Sync — up to date"},
        {{pair("a", S::paused), pair("b", S::syncing)}, "Kestrova Sync — syncing"},
        {{pair("a", S::idle), pair("b", S::paused)}, "Kestrova Sync — paused"},
        {{pair("a", S::conflict), pair("b", S::syncing)}, "Kestrova Sync — conflicts to resolve"},
        {{pair("a", S::conflict), pair("b", S::error)}, "Kestrova Sync — error"},
        {{pair("a", S::idle, true)}, "Kestrova Sync — error"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trayToolTip(c.pairs), QString::fromUtf8(c.tip));
}

TEST_F(AppTrayTest, WithoutPairsOnlyOpenAndQuitAreOffered)
{
    runTask(tray().init());
    // Six items, two of them separators.
    ASSERT_EQ(platform.menu.size(), 6);
    EXPECT_EQ(platform.toolTip, QStringLiteral("Kestrova Sync — no folders paired"));
    QStringList shape;
    for (const TrayMenuItem &item : platform.menu)
        shape.append(item.separator ? QStringLiteral("-") : item.label + (item.enabled ? "" : " (off)"));
    EXPECT_EQ(shape, (QStringList{"Open Kestrova", "-", "Sync Now (off)", "Pause All (off)", "-", "Quit"}));
}

TEST_F(AppTrayTest, MenuActionsReachTheSyncAndTheWindowAndRefreshAtOnce)
{
    // With one of the two pairs paused, the item offers Resume All.
    sync.current = {pair("a", SyncPairState::syncing), pair("b", SyncPairState::paused)};
    runTask(tray().init());
    EXPECT_EQ(platform.toolTip, QStringLiteral("Kestrova Sync — syncing"));
    EXPECT_EQ(platform.item("pause_resume_all").label, QStringLiteral("Resume All"));

    // current is swapped before the click so the refresh after the action reads the idle pairs.
    // The checks run right after click, so the action and its refresh finish within it.
    sync.current = {pair("a", SyncPairState::idle), pair("b", SyncPairState::idle)};
    platform.click(QStringLiteral("pause_resume_all"));
    // Resume is sent for both ids, including the pair that was syncing.
    EXPECT_EQ(sync.resumed, (QStringList{"a", "b"}));
    EXPECT_EQ(platform.item("pause_resume_all").label, QStringLiteral("Pause All"));
    EXPECT_EQ(platform.toolTip, QStringLiteral("Kestrova Sync — up to date"));

    // Now that every pair is idle, the same item pauses both.
    platform.click(QStringLiteral("pause_resume_all"));
    EXPECT_EQ(sync.paused, (QStringList{"a", "b"}));
    platform.click(QStringLiteral("sync_now"));
    EXPECT_EQ(sync.passes, 1);

    platform.click(QStringLiteral("open"));
    EXPECT_TRUE(window.shown && window.focused);
    // The icon press falls between the two clicks. Quit still reaches the window's close
    // afterwards.
    emit platform.iconPressed();
    platform.click(QStringLiteral("quit"));
    EXPECT_TRUE(window.closed);
}

TEST_F(AppTrayTest, RefreshesEveryFifteenSecondsUntilDisposed)
{
    runTask(tray().init());
    // Baseline taken after init, since init itself reads the pairs.
    const int afterInit = sync.reads;
    clock.advance(std::chrono::seconds(15));
    // Lets the timer event fired by the virtual clock be delivered. One refresh means one extra
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.reads, afterInit + 1);
    // After dispose the icon is hidden, and neither the clock nor an explicit refresh reads pairs
    // again.
    runTask(tray().dispose());
    EXPECT_FALSE(platform.iconShown);
    clock.advance(std::chrono::seconds(30));
    runTask(tray().refresh());
    EXPECT_EQ(sync.reads, afterInit + 1);
}

TEST_F(AppTrayTest, WithoutATrayNoTimerStartsAndRefreshesDoNothing)
{
    // With no tray available, init logs the failure and continues instead of throwing.
    platform.available = false;
    testing::QtMessageCapture messages;
    runTask(tray().init());
    EXPECT_FALSE(tray().installed());
    EXPECT_FALSE(messages.lines(QStringLiteral("default: AppTray: init failed, continuing without a tray icon:")).isEmpty());
    // No timer was started, and refresh returns without reading pairs.
    clock.advance(std::chrono::seconds(60));
    runTask(tray().refresh());
    EXPECT_EQ(sync.reads, 0);
}

TEST(QuitTest, QuitEndsTheEventLoop)
{
    FakeTray platform;
    FakeSync sync;
    VirtualClock clock;
    QEventLoop loop;
    // Quits the loop on close, so exec returns only once the quit action has reached the window.
    struct LoopWindow final : TrayWindow {
        explicit LoopWindow(QEventLoop &loop) : loop(loop) {}
        void show() override {}
        void focus() override {}
        void close() override { loop.quit(); }
        QEventLoop &loop;
    } window(loop);
    TrayWindowSlot slot{&window};
    AppTray tray({platform, sync, clock, slot, true});
    runTask(tray.init());
    // Queued so the click runs inside exec. A click made before exec would quit a loop that is not
    // yet running.
    QMetaObject::invokeMethod(&platform, [&] { platform.click(QStringLiteral("quit")); }, Qt::QueuedConnection);
    EXPECT_EQ(loop.exec(), 0);
}

} // namespace
} // namespace kestrova
