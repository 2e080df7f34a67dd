/*
 * Checks DesktopOpen, which sends each desktop operation as a method call on the
 * DesktopOpen::channelName channel of a MethodChannelRegistry and turns the reply into a value.
 * desktopAppsOfReply is tested on its own for how a listApps reply is filtered and ordered.
 * Handlers set on the registry record the calls, answer them or throw. Together they show which
 * failures become neutral answers and which reach the caller.
 */
#include "features/open/desktop_open.h"
#include "support/copy_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace kestrova {

// googletest finds this through argument-dependent lookup, so a failed comparison of DesktopApp
// prints its id, its name and whether it is the default.
inline void PrintTo(const DesktopApp &app, std::ostream *out)
{
    *out << '{' << app.id.toStdString() << ", " << app.name.toStdString() << (app.isDefault ? ", default}" : "}");
}

namespace {

using testing::runTask;

// isDefault is added only when given, so entries without the key can be told apart from entries
// where it is false or of another type.
QVariantMap appReply(const QVariant &id, const QVariant &name, const QVariant &isDefault = {})
{
    QVariantMap map{{"id", id}, {"name", name}};
    if (isDefault.isValid())
        map.insert("isDefault", isDefault);
    return map;
}

TEST(DesktopAppsOfReplyTest, KeepsWellFormedEntriesOnceWithTheDefaultsFirst)
{
    // Kept: b and f as defaults, then a, d and e. Dropped: the string entry, the second a.exe (the
    // first one wins, default or not), c with its empty name, and the entries whose id is null or
    // a number. Only a boolean true makes an app the default; the string true and the number 1 do
    // not.
    const QVariantList reply{
        appReply("a.exe", "A"),
        QString("not a map"),
        appReply("b.exe", "B", true),
        appReply("a.exe", "A again", true),
        appReply("c.exe", ""),
        appReply(QVariant(), "no id"),
        appReply(42, "number id"),
        appReply("d.exe", "D", "true"),
        appReply("e.exe", "E", 1),
        appReply("f.exe", "F", true),
    };
    EXPECT_EQ(desktopAppsOfReply(reply),
              QList<DesktopApp>({{"b.exe", "B", true},
                                 {"f.exe", "F", true},
                                 {"a.exe", "A", false},
                                 {"d.exe", "D", false},
                                 {"e.exe", "E", false}}));
    // A null reply and a map in place of a list both give no apps.
    EXPECT_TRUE(desktopAppsOfReply(QVariant::fromValue(nullptr)).isEmpty());
    EXPECT_TRUE(desktopAppsOfReply(QVariantMap{}).isEmpty());
}

TEST(DesktopOpenTest, SendsEachOperationWithItsArgumentsAndReadsItsReply)
{
    MethodChannelRegistry registry;
    const DesktopOpen desktopOpen(registry);
    QList<MethodCall> calls;
    // Records every call. listApps is answered with x and a default y, defaultApp with a name, and
    // anything else with true.
    registry.setHandler(DesktopOpen::channelName, [&](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call;
        if (call.method == "listApps")
            co_return QVariantList{appReply("x", "X"), appReply("y", "Y", true)};
        if (call.method == "defaultApp")
            co_return QString("Viewer");
        co_return true;
    });
    EXPECT_EQ(runTask(desktopOpen.defaultApp("application/pdf")), "Viewer");
    EXPECT_TRUE(runTask(desktopOpen.defaultAppRefusesWebLinks("application/pdf")));
    // The default y moves ahead of x. The flag true asks for link targets and false asks for file
    // targets.
    EXPECT_EQ(runTask(desktopOpen.listApps("application/pdf", true)),
              QList<DesktopApp>({{"y", "Y", true}, {"x", "X", false}}));
    runTask(desktopOpen.listApps("application/pdf", false));
    EXPECT_TRUE(runTask(desktopOpen.openWith("x", "application/pdf", "https://a/")));
    EXPECT_TRUE(runTask(desktopOpen.openWithDefault("application/pdf", "file:///tmp/a.pdf")));

    const QVariantMap pdf{{"mime", "application/pdf"}};
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0].method, "defaultApp");
    EXPECT_EQ(calls[0].arguments, pdf);
    EXPECT_EQ(calls[1].method, "defaultAppRefusesWebLinks");
    EXPECT_EQ(calls[1].arguments, pdf);
    // For the two listApps calls only mime and target are checked, not the method name.
    EXPECT_EQ(calls[2].arguments, QVariantMap({{"mime", "application/pdf"}, {"target", "link"}}));
    EXPECT_EQ(calls[3].arguments, QVariantMap({{"mime", "application/pdf"}, {"target", "file"}}));
    EXPECT_EQ(calls[4].method, "openWith");
    EXPECT_EQ(calls[4].arguments,
              QVariantMap({{"appId", "x"}, {"url", "https://a/"}, {"mime", "application/pdf"}}));
    EXPECT_EQ(calls[5].method, "openWithDefault");
    EXPECT_EQ(calls[5].arguments, QVariantMap({{"url", "file:///tmp/a.pdf"}, {"mime", "application/pdf"}}));
}

TEST(DesktopOpenTest, ErrorRepliesAndMissingPluginGiveNeutralAnswers)
{
    MethodChannelRegistry registry;
    const DesktopOpen desktopOpen(registry);
    // Neutral means no value for the optional answers, false for the yes-or-no ones and an empty
    // app list.
    const auto expectNeutral = [&] {
        EXPECT_EQ(runTask(desktopOpen.deviceModel()), std::nullopt);
        EXPECT_EQ(runTask(desktopOpen.defaultApp("text/plain")), std::nullopt);
        EXPECT_EQ(runTask(desktopOpen.defaultAppId("text/plain")), std::nullopt);
        EXPECT_FALSE(runTask(desktopOpen.defaultAppRefusesWebLinks("text/plain")));
        EXPECT_TRUE(runTask(desktopOpen.listApps("text/plain", false)).isEmpty());
        EXPECT_FALSE(runTask(desktopOpen.openWith("x", "text/plain", "https://a/")));
        EXPECT_FALSE(runTask(desktopOpen.openWithDefault("text/plain", "https://a/")));
    };
    // Here no handler is registered on the channel.
    expectNeutral();

    registry.setHandler(DesktopOpen::channelName, [](MethodCall call) -> QCoro::Task<QVariant> {
        // The unreachable co_return makes the lambda a coroutine, so the throw happens inside the
        // returned task rather than when the handler is called.
        throw MethodNotImplementedError(DesktopOpen::channelName, call.method);
        co_return {};
    });
    expectNeutral();

    registry.setHandler(DesktopOpen::channelName, [](MethodCall) -> QCoro::Task<QVariant> {
        throw PlatformChannelError("error", "failed");
        co_return {};
    });
    expectNeutral();

    // Null replies, and replies of the wrong type.
    QVariant reply = QVariant::fromValue(nullptr);
    // reply is captured by reference, so assigning 1 below changes what the same handler answers.
    registry.setHandler(DesktopOpen::channelName, [&](MethodCall) -> QCoro::Task<QVariant> { co_return testing::copyOf(reply); });
    expectNeutral();
    reply = 1;
    // The integer 1 is not the type that any of these calls reads.
    expectNeutral();
}

TEST(DesktopOpenTest, OtherFailuresReachTheCaller)
{
    MethodChannelRegistry registry;
    const DesktopOpen desktopOpen(registry);
    registry.setHandler(DesktopOpen::channelName, [](MethodCall) -> QCoro::Task<QVariant> {
        throw std::runtime_error("broken");
        co_return {};
    });
    // Unlike the two channel errors above, a plain runtime_error passes through to the caller.
    EXPECT_THROW(runTask(desktopOpen.listApps("text/plain", false)), std::runtime_error);
    EXPECT_THROW(runTask(desktopOpen.openWithDefault("text/plain", "https://a/")), std::runtime_error);
}

} // namespace
} // namespace kestrova
