#include "core/p2p/ffi_p2p_client.h"
#include "manager_harness.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

namespace kestrova {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The real P2P client with no library beside the program: the direct route is
// given up for good and the LAN route still carries the connection.
TEST(MissingP2PLibraryTest, DirectRouteUnavailableWhileLanStillWorks)
{
    QTemporaryDir emptyProgramFolder;
    ManagerHarness h(false);
    auto client = std::make_shared<FfiP2PClient>(emptyProgramFolder.path(), QString());
    h.container.overrideWithValue(p2pClientProvider, P2PClientHandle(client));
    h.signIn();
    h.probe->refuse(lanA);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, {}, {}, true));
    const QString unavailable = QStringLiteral("direct connection is not available in this build");
    // The library is looked for on a real worker thread.
    for (int i = 0; i < 2000 && h.skipReason() != unavailable; ++i) {
        QThread::msleep(1);
        VirtualClock::settle();
    }
    EXPECT_EQ(h.skipReason(), unavailable);
    EXPECT_TRUE(client->libraryMissing());
    EXPECT_EQ(client->lastFailure(), P2PFailure::unavailable);
    ASSERT_FALSE(h.p2pLines().isEmpty());
    EXPECT_TRUE(h.p2pLines().first().startsWith(QStringLiteral("direct connection unavailable: library will not load: ")));

    h.probe->answer(lanA);
    for (int i = 0; i < 20 && h.state().transport != ConnTransport::lan; ++i)
        h.advance(5s);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    EXPECT_EQ(h.state().url, lanA);
}

} // namespace
} // namespace kestrova
