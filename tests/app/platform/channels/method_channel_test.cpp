/*
 * Exercises the method channel registry. A channel looks up the handler set for its name, passes
 * it the call and arguments, and awaits the answer, with runTask driving each coroutine to
 * completion. The tests cover answers that arrive later, calls with no handler, errors thrown by a
 * handler, and the rule that only codec values cross in either direction. They also cover the
 * DesktopOpen wrapper, which reduces deviceModel answers to text or none.
 */
#include "features/open/desktop_open.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/method_codec_value.h"
#include "support/copy_of.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDateTime>
#include <QTimer>
#include <QUrl>

namespace kestrova {
namespace {

using testing::runTask;

TEST(MethodChannelTest, HandlerOfTheChannelAnswersTheCall)
{
    MethodChannelRegistry registry;
    std::vector<MethodCall> received;
    // Records the call, then waits on a timer so the answer arrives after the call returns,
    // echoing the arguments and method back.
    registry.setHandler("io.kestrova/test", [&](MethodCall call) -> QCoro::Task<QVariant> {
        received.push_back(call);
        // The other side answers later, not within the call.
        QTimer later;
        later.start(1);
        co_await later;
        co_return QVariantMap{{"echo", call.arguments}, {"method", call.method}};
    });
    // A handler on another channel name is never reached, so only one call is received.
    registry.setHandler("io.kestrova/other", [](MethodCall) -> QCoro::Task<QVariant> { co_return 0; });

    const MethodChannel channel("io.kestrova/test", registry);
    const QVariantList arguments{1, "two", QByteArray("3"), QVariantMap{{"x", true}}};
    const QVariant answer = runTask(channel.invokeMethod("listApps", arguments));

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "listApps");
    EXPECT_EQ(answer, (QVariantMap{{"echo", arguments}, {"method", "listApps"}}));
}

TEST(MethodChannelTest, UnansweredCallsFailAsNotImplementedAndErrorsOfTheOtherSideArriveWhole)
{
    MethodChannelRegistry registry;
    const MethodChannel channel("io.kestrova/test", registry);
    try {
        // With no handler the call fails as not implemented, naming both the channel and the
        // method.
        runTask(channel.invokeMethod("deviceModel"));
        FAIL() << "no handler answered";
    } catch (const MethodNotImplementedError &error) {
        EXPECT_EQ(error.channel(), "io.kestrova/test");
        EXPECT_EQ(error.method(), "deviceModel");
    }

    registry.setHandler("io.kestrova/test", [](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == "fails")
            throw PlatformChannelError("E_REGISTRY", "cannot read", QVariantMap{{"status", 2}});
        throw MethodNotImplementedError("io.kestrova/test", call.method);
        // Never reached; the co_return is what makes the lambda a coroutine.
        co_return {};
    });
    // A handler may throw not implemented itself, and that error reaches the caller unchanged.
    EXPECT_THROW(runTask(channel.invokeMethod("unknown")), MethodNotImplementedError);
    try {
        runTask(channel.invokeMethod("fails"));
        FAIL() << "the error did not arrive";
    } catch (const PlatformChannelError &error) {
        EXPECT_EQ(error.code(), "E_REGISTRY");
        EXPECT_EQ(error.message(), "cannot read");
        // The code, message and details of a handler's error all reach the caller.
        EXPECT_EQ(error.details(), (QVariantMap{{"status", 2}}));
    }

    // Removing the handler leaves the channel unanswered again.
    registry.setHandler("io.kestrova/test", {});
    EXPECT_THROW(runTask(channel.invokeMethod("fails")), MethodNotImplementedError);
}

// Codec values are null, bool, integers including 64-bit ones, doubles, strings, bytes, and lists
// and maps built only of these. A URL or a date anywhere, even nested, disqualifies the value.
TEST(MethodChannelTest, OnlyCodecValuesCrossTheChannel)
{
    const struct {
        QVariant value;
        bool crosses;
    } cases[] = {
        {QVariant(), true},
        {QVariant::fromValue(nullptr), true},
        {true, true},
        {42, true},
        {qint64(1) << 40, true},
        {2.5, true},
        {QString("text"), true},
        {QByteArray("\x00\x01", 2), true},
        {QVariantList{1, QVariantList{QVariantMap{{"k", QVariant()}}}}, true},
        {QVariantMap{{"nested", QVariantMap{{"ok", 1.0}}}}, true},
        {QVariant::fromValue(QUrl("https://example.invalid")), false},
        {QVariantList{1, QVariant::fromValue(QUrl())}, false},
        {QVariantMap{{"when", QDateTime::currentDateTime()}}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isMethodCodecValue(c.value), c.crosses) << c.value.typeName();

    MethodChannelRegistry registry;
    bool called = false;
    registry.setHandler("c", [&](MethodCall) -> QCoro::Task<QVariant> {
        called = true;
        co_return QVariant::fromValue(QUrl("file:///x"));
    });
    const MethodChannel channel("c", registry);
    // Arguments are checked before dispatch, so a URL argument throws invalid_argument and the
    // handler never runs.
    EXPECT_THROW(runTask(channel.invokeMethod("m", QVariant::fromValue(QUrl()))), std::invalid_argument);
    EXPECT_FALSE(called);
    // The handler's answer is checked too: returning a URL also throws invalid_argument.
    EXPECT_THROW(runTask(channel.invokeMethod("m")), std::invalid_argument);
}

TEST(DesktopOpenTest, DeviceModelIsTheTextAnswerOrNone)
{
    MethodChannelRegistry registry;
    const DesktopOpen desktopOpen(registry);
    // With no handler, deviceModel gives none instead of throwing.
    EXPECT_EQ(runTask(desktopOpen.deviceModel()), std::nullopt);

    QVariant answer;
    bool fail = false;
    registry.setHandler(DesktopOpen::channelName, [&](MethodCall call) -> QCoro::Task<QVariant> {
        EXPECT_EQ(call.method, "deviceModel");
        if (fail)
            throw PlatformChannelError("E", "registry");
        co_return testing::copyOf(answer);
    });
    // Only a string answer comes back as the model; a null, an integer or a thrown platform error
    // each give none.
    answer = QString("Windows 11 Pro");
    EXPECT_EQ(runTask(desktopOpen.deviceModel()), "Windows 11 Pro");
    answer = QVariant();
    EXPECT_EQ(runTask(desktopOpen.deviceModel()), std::nullopt);
    answer = 11;
    EXPECT_EQ(runTask(desktopOpen.deviceModel()), std::nullopt);
    fail = true;
    EXPECT_EQ(runTask(desktopOpen.deviceModel()), std::nullopt);
}

} // namespace
} // namespace kestrova
