/*
 * Exercises the host's incoming channel between two method-channel registries. The test calls
 * pendingFiles on the host side through toHost, while the channel sends openFiles to a handler on
 * the application side. Paths delivered before the first pendingFiles wait in a queue and are
 * returned by that call, which also marks the application ready. Later deliveries become openFiles
 * calls, and a refused call puts its batch back in the queue.
 */
#include "host_incoming_channel.h"

#include "support/run_task.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace kestrova::host {
namespace {

using testing::runTask;

// The application's end of the channel: it records every "openFiles" and
// answers as the test tells it.
class IncomingChannelTest : public ::testing::Test {
protected:
    IncomingChannelTest()
    {
        // failNext clears itself, so only the next openFiles is refused with a platform error; a
        // successful call records its paths list.
        application.setHandler(HostIncomingChannel::channelName, [this](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method != QLatin1String("openFiles") || notImplemented)
                throw MethodNotImplementedError(HostIncomingChannel::channelName, call.method);
            if (failNext) {
                failNext = false;
                throw PlatformChannelError(QStringLiteral("busy"), QStringLiteral("try later"));
            }
            opened.append(call.arguments.toMap().value(QStringLiteral("paths")).toStringList());
            co_return QVariant();
        });
    }

    QStringList pendingFiles() { return runTask(toHost.invokeMethod(QStringLiteral("pendingFiles"))).toStringList(); }
    // Runs the queued events, so that openFiles calls the channel has started reach the handler
    // before the test checks.
    void settle() { QCoreApplication::processEvents(); }

    MethodChannelRegistry host;
    MethodChannelRegistry application;
    HostIncomingChannel incoming{host, application};
    MethodChannel toHost{HostIncomingChannel::channelName, host};
    QList<QStringList> opened;
    bool failNext = false;
    bool notImplemented = false;
};

TEST_F(IncomingChannelTest, PathsQueuedBeforeTheApplicationAsksComeWithTheFirstPendingFilesOnly)
{
    incoming.DeliverIncomingPaths({"/a.jpg", "/b.jpg"});
    incoming.DeliverIncomingPaths({"/c.mp3"});
    EXPECT_FALSE(incoming.applicationReady());
    EXPECT_EQ(pendingFiles(), (QStringList{"/a.jpg", "/b.jpg", "/c.mp3"}));
    EXPECT_TRUE(incoming.applicationReady());
    settle();
    EXPECT_TRUE(opened.isEmpty()) << "queued paths are not sent again";
    EXPECT_EQ(pendingFiles(), QStringList{});
}

TEST_F(IncomingChannelTest, OnceReadyEachHandOverIsOneCallAndAnEmptyOneNone)
{
    EXPECT_EQ(pendingFiles(), QStringList{});
    incoming.DeliverIncomingPaths({"/a.jpg", "/b.jpg"});
    incoming.DeliverIncomingPaths({});
    settle();
    EXPECT_EQ(opened, (QList<QStringList>{{"/a.jpg", "/b.jpg"}}));
}

TEST_F(IncomingChannelTest, AnErrorOrNotImplementedAnswerPutsTheBatchBackBehindTheQueue)
{
    pendingFiles();
    failNext = true;
    incoming.DeliverIncomingPaths({"/old.jpg"});
    settle();
    EXPECT_EQ(incoming.pendingPaths(), QStringList{"/old.jpg"});
    incoming.DeliverIncomingPaths({"/new.jpg"});
    settle();
    EXPECT_EQ(opened, (QList<QStringList>{{"/old.jpg", "/new.jpg"}})) << "old ones first, in one call";

    // A handler that reports openFiles as not implemented also leaves the batch queued, and the
    // next pendingFiles returns it.
    notImplemented = true;
    incoming.DeliverIncomingPaths({"/later.png"});
    settle();
    EXPECT_EQ(incoming.pendingPaths(), QStringList{"/later.png"});
    EXPECT_EQ(pendingFiles(), QStringList{"/later.png"}) << "a handler installed again takes them";
}

TEST_F(IncomingChannelTest, OtherMethodsAreNotImplemented)
{
    // openFiles belongs to the application side; the host end answers only pendingFiles, and these
    // failed calls do not mark the application ready.
    for (const char *method : {"release", "accessEnded", "openFiles"}) {
        SCOPED_TRACE(method);
        EXPECT_THROW(runTask(toHost.invokeMethod(QString::fromLatin1(method), QVariantMap{})),
                     MethodNotImplementedError);
    }
    EXPECT_FALSE(incoming.applicationReady());
}

} // namespace
} // namespace kestrova::host
