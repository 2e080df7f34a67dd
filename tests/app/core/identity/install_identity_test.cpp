/*
 * Tests InstallIdentity, which gives each install a random id kept in secure storage and a short
 * label naming the platform and the device model. The fixture puts in-memory secure storage into
 * the container and can register a desktop method channel handler that answers the deviceModel
 * call. The tests check that concurrent first calls share one load and one stored id, that a
 * stored id is kept and an empty one replaced, and that a failed load is not remembered. They also
 * check how the label is built and cut, and that the body fields combine the id and the label.
 */
#include "core/identity/install_identity.h"
#include "platform/channels/method_channel.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kestrova {
namespace {

using testing::runTask;

class InstallIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { storage.installIn(container); }
    InstallIdentity &identity() { return container.read(installIdentityProvider); }
    // Registers a handler that answers only deviceModel and rejects any other method as not
    // implemented.
    void answerDeviceModel(std::function<QVariant()> answer)
    {
        container.read(methodChannelRegistryProvider)
            .setHandler("io.kestrova/desktop_open", [answer](MethodCall call) -> QCoro::Task<QVariant> {
                if (call.method != "deviceModel")
                    throw MethodNotImplementedError("io.kestrova/desktop_open", call.method);
                co_return answer();
            });
    }

    testing::TestSecureStorage storage;
    // A direct handle on the backing store, used to seed values, hold writes and inject failures.
    std::shared_ptr<testing::MemorySecureStorage> store = storage.backend;
    Container container;
};

TEST_F(InstallIdentityTest, ConcurrentCallersShareOneLoadAndOneNewId)
{
    auto release = std::make_shared<Completion>();
    // Every write waits for release, so both id() calls below are in flight at the same time.
    store->setWriteHook([release](const QString &) { return Completion::wait(release); });
    auto first = share(identity().id());
    auto second = share(identity().id());
    testing::VirtualClock::settle();
    // Neither caller finishes while the write is held.
    EXPECT_FALSE(first->isDone());
    release->complete();
    testing::VirtualClock::settle();
    ASSERT_TRUE(first->isDone() && second->isDone());

    const QString id = first->get();
    EXPECT_EQ(second->get(), id);
    // The id is exactly 22 characters drawn from letters, digits, underscore and hyphen.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{22}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(store->values().value("kestrova_install_id"), id);
    // Only one write of the key happened, so the two callers shared a single new id.
    EXPECT_EQ(store->writtenKeys(), QStringList{"kestrova_install_id"});
    EXPECT_EQ(runTask(identity().id()), id);
}

TEST_F(InstallIdentityTest, AStoredIdIsKeptAndAnEmptyOneReplaced)
{
    store->values().insert("kestrova_install_id", "kept-id-from-earlier");
    EXPECT_EQ(runTask(identity().id()), "kept-id-from-earlier");

    store->values().insert("kestrova_install_id", "");
    // An empty stored id counts as missing; a fresh instance built directly with its own model
    // function replaces it with a new 22-character id.
    InstallIdentity fresh(container.read(secureStorageProvider), []() -> QCoro::Task<QString> { co_return "m"; });
    const QString id = runTask(fresh.id());
    EXPECT_EQ(id.size(), 22);
    EXPECT_EQ(store->values().value("kestrova_install_id"), id);
}

TEST_F(InstallIdentityTest, AFailedLoadIsForgottenSoTheNextCallTriesAgain)
{
    // Writes fail, so a new id cannot be saved; bodyFields fails with the same error because it
    // needs the id.
    store->failWith(SecureStorageError::failed, testing::MemorySecureStorage::Operation::write);
    EXPECT_THROW(runTask(identity().id()), SecureStorageError);
    EXPECT_THROW(runTask(identity().bodyFields()), SecureStorageError);
    // Once failures stop, the next call succeeds, so the earlier failure was not cached.
    store->stopFailing();
    const QString id = runTask(identity().id());
    EXPECT_EQ(store->values().value("kestrova_install_id"), id);
}

TEST_F(InstallIdentityTest, LabelNamesThePlatformAndTheModelInAtMost64Characters)
{
    const QString prefix = QString::fromUtf8("Linux \xc2\xb7 ");
    const QString longModel = QString(70, 'M');
    // A character outside the basic plane sits across the cut.
    const QString wideAtCut = QString(63 - prefix.size(), 'w') + QString::fromUtf8("\xf0\x9f\x96\xa5");
    const struct {
        const char *name;
        std::function<QVariant()> answer; // none: no handler
        QString label;
    } cases[] = {
        {"no handler", nullptr, prefix + "unknown"},
        {"a model", [] { return QVariant(QString("Windows 11 Pro")); }, prefix + "Windows 11 Pro"},
        {"empty answer", [] { return QVariant(QString()); }, prefix + "unknown"},
        {"null answer", [] { return QVariant(); }, prefix + "unknown"},
        {"platform error", []() -> QVariant { throw PlatformChannelError("E", "registry"); }, prefix + "unknown"},
        {"70 characters", [&] { return QVariant(longModel); }, (prefix + longModel).left(64)},
        {"wide character at the cut", [&] { return QVariant(wideAtCut); }, prefix + QString(63 - prefix.size(), 'w')},
    };
    // Handlers accumulate across cases, so the no-handler case has to come first; no case removes
    // a handler once it is set.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            answerDeviceModel(c.answer);
        const QString label = runTask(identity().label());
        EXPECT_EQ(label, c.label);
        EXPECT_LE(label.size(), 64);
    }
}

TEST_F(InstallIdentityTest, BodyFieldsCarryIdAndLabel)
{
    answerDeviceModel([] { return QVariant(QString("ThinkPad")); });
    const Json fields = runTask(identity().bodyFields());
    const QString id = runTask(identity().id());
    // The body is compact JSON holding install_id and install_label.
    EXPECT_EQ(json::compact(fields),
              QString::fromUtf8("{\"install_id\":\"%1\",\"install_label\":\"Linux \xc2\xb7 ThinkPad\"}").arg(id));
}

} // namespace
} // namespace kestrova
