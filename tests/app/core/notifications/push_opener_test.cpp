/*
 * Checks how openNotificationPayload turns a notification payload into navigation through
 * PushOpener. The fixture builds an opener whose operations only record steps, so each test
 * compares the exact sequence. A payload naming another NAS switches to it first. Administration
 * screens need an administrator and reload settings when the role is unknown or after a switch. A
 * payload that does not start with "push:" goes to the fallback. Runs use virtual time, so the 10
 * s reload sleep costs no real time.
 */
#include "core/notifications/push_opener.h"
#include "platform/async/completion.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::VirtualClock;

// Records what the opener does, as "replace /x", "push /y", "panel", "switch n".
class PushOpenerTest : public ::testing::Test {
protected:
    // Each call builds a fresh opener whose lambdas read the fixture's fields, so changes made
    // between calls take effect.
    PushOpener make(bool desktop = true)
    {
        PushOpener::Operations operations;
        operations.activeNasId = [this] { return activeNas; };
        operations.switchToNas = [this](QString nasId) -> QCoro::Task<> {
            steps << "switch " + nasId;
            co_return;
        };
        operations.knownAdminRole = [this] { return adminRole; };
        // Counts the reload, optionally sleeps 10 s of virtual time, may throw, and otherwise sets
        // adminRole from roleAfterReload.
        operations.reloadSettings = [this]() -> QCoro::Task<> {
            ++reloads;
            if (slowReload)
                co_await clock.sleep(10s);
            if (failReload)
                throw std::runtime_error("the NAS is away");
            adminRole = roleAfterReload;
        };
        operations.desktop = desktop;
        operations.replaceLocation = [this](QString location) { steps << "replace " + location; };
        operations.pushAfterFrame = [this](QString location) { steps << "push " + location; };
        operations.showPanelAfterFrame = [this] { steps << "panel"; };
        return PushOpener(std::move(operations), clock);
    }

    QStringList open(const QString &payload, bool desktop = true)
    {
        steps.clear();
        PushOpener opener = make(desktop);
        // runInVirtualTime drives the task on the virtual clock, so sleeps advance it instead of
        // blocking.
        testing::runInVirtualTime(
            openNotificationPayload(payload, opener, [this](const QString &p) { steps << "fallback " + p; }), clock);
        return steps;
    }

    VirtualClock clock;
    std::optional<QString> activeNas = QStringLiteral("nas-a");
    std::optional<bool> adminRole = true;
    bool roleAfterReload = true;
    bool slowReload = false;
    bool failReload = false;
    int reloads = 0;
    QStringList steps;
};

TEST_F(PushOpenerTest, EachDestinationNavigates)
{
    const struct {
        const char *payload;
        QStringList steps;
    } cases[] = {
        {"push:reports", {"replace /settings", "push /settings/admin/reports"}},
        {"push:disk_health", {"replace /"}},
        {"push:drives", {"replace /files"}},
        {"push:drives:", {"replace /files"}},
        {"push:drives:nas-a", {"replace /files?nas=nas-a"}},
        {"push:shared_with_me", {"replace /shared-with-me?tab=with-me"}},
        {"push:my_shares", {"replace /shared-with-me"}},
        {"push:sync", {"replace /settings", "push /settings/sync"}},
        {"push:backup", {"replace /settings", "push /settings/admin/backup"}},
        {"push:notifications", {"replace /", "panel"}},
        {"push:no-such-screen", {"replace /", "panel"}},
        {"push:trash", {"replace /trash"}},
        {"push:update", {"replace /settings"}},
        {"/settings/sync", {"fallback /settings/sync"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(open(QString::fromLatin1(c.payload)), c.steps) << c.payload;
    // Without the desktop flag, sync stops at /settings.
    EXPECT_EQ(open("push:sync", false), QStringList{"replace /settings"}) << "only the desktop opens sync settings";
    EXPECT_EQ(reloads, 0) << "a known administrator needs no reload";
}

TEST_F(PushOpenerTest, AnotherNasIsSwitchedToFirstAndItsRoleReadAgain)
{
    // A NAS id other than the active nas-a causes a switch, and drives needs no role check.
    EXPECT_EQ(open("push:drives:nas-b"), (QStringList{"switch nas-b", "replace /files?nas=nas-b"}));
    EXPECT_EQ(reloads, 0);
    roleAfterReload = false;
    // After a switch the role is read again; the reload now reports a non-administrator, so backup
    // falls back to home plus the panel.
    EXPECT_EQ(open("push:backup:nas-b"), (QStringList{"switch nas-b", "replace /", "panel"}));
    EXPECT_EQ(reloads, 1);
}

TEST_F(PushOpenerTest, TheAdministrationScreensNeedAnAdministrator)
{
    adminRole = false;
    // A known non-administrator is refused without a reload.
    EXPECT_EQ(open("push:reports"), (QStringList{"replace /", "panel"})) << "a known member, no reload";
    EXPECT_EQ(reloads, 0);

    adminRole.reset();
    EXPECT_EQ(open("push:reports"), (QStringList{"replace /settings", "push /settings/admin/reports"}));
    EXPECT_EQ(reloads, 1) << "an unknown role is read first";

    adminRole.reset();
    failReload = true;
    EXPECT_EQ(open("push:reports"), (QStringList{"replace /", "panel"})) << "a failed reload is no administrator";

    adminRole.reset();
    failReload = false;
    slowReload = true;
    const Timestamp before = clock.now();
    EXPECT_EQ(open("push:reports"), (QStringList{"replace /", "panel"})) << "a reload slower than 5 s";
    // The opener gives up on the 10 s reload within 6 s of virtual time.
    EXPECT_LT(clock.now() - before, std::chrono::microseconds(6s));
}

} // namespace
} // namespace kestrova
