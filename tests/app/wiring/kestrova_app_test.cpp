// The root object's start: what it sets going before the first screen.

#include "core/account/revocation_pending_store.h"
#include "core/account/revocation_store.h"
#include "core/discovery/local_nas_probe.h"
#include "platform/state/container.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "wiring/kestrova_app.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

namespace kestrova {
namespace {

using namespace testing;

// Remembers the revocations asked of it and takes them off the pending list,
// as the cloud store does when the cloud accepts them.
class AcceptingRevocationStore final : public RevocationStore {
public:
    explicit AcceptingRevocationStore(RevocationPendingStore &pending) : _pending(pending) {}

    QCoro::Task<> request(QString deviceId, std::optional<QString> registryKey) override
    {
        requested.emplace_back(deviceId, registryKey.value_or(QString()));
        auto removing = _pending.remove(deviceId);
        co_await std::move(removing);
    }
    QCoro::Task<> withdraw(QString, std::optional<QString>) override { co_return; }

    std::vector<std::pair<QString, QString>> requested;

private:
    RevocationPendingStore &_pending;
};

TEST(KestrovaAppTest, RevocationsLeftPendingGoOutAgainAtStart)
{
    TestSecureStorage storage;
    Container container;
    storage.installIn(container);
    container.overrideWithValue(isDesktopPlatformProvider, false);
    AcceptingRevocationStore *revocations = nullptr;
    container.override(revocationStoreProvider, [&revocations](Container &c) {
        auto made = std::make_unique<AcceptingRevocationStore>(c.read(revocationPendingStoreProvider));
        revocations = made.get();
        return std::unique_ptr<RevocationStore>(std::move(made));
    });
    RevocationPendingStore &pending = container.read(revocationPendingStoreProvider);
    runTask(pending.add(QStringLiteral("nas-a"), QStringLiteral("reg-a")));
    runTask(pending.add(QStringLiteral("nas-b"), std::nullopt));

    QQuickWindow window;
    {
        KestrovaApp app(container, window);
        ASSERT_TRUE(waitUntil([&] { return revocations && revocations->requested.size() == 2; }));
    }
    EXPECT_EQ(revocations->requested,
              (std::vector<std::pair<QString, QString>>{{"nas-a", "reg-a"}, {"nas-b", ""}}));
    EXPECT_TRUE(runTask(pending.read()).isEmpty());
    container.dispose();
}

} // namespace
} // namespace kestrova
