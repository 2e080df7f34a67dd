// The studio profile of the active NAS, loaded and saved through the fake NAS
// on loopback, and making one of its pictures the studio logo.
#include "core/api/active_nas_token_store.h"
#include "core/api/active_route.h"
#include "features/settings/studio_profile_notifier.h"
#include "features/settings/use_as_studio_logo.h"
#include "nas/fake_nas.h"
#include "platform/logging/ignore_failure.h"
#include "support/fake_active_route.h"
#include "support/qt_printers.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

class StudioProfileNotifierTest : public ::testing::Test {
protected:
    // The overrides come before any read, so the notifier and the logo action are built against
    // the virtual clock and the fake NAS.
    StudioProfileNotifierTest()
    {
        storage.installIn(container);
        container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<testing::VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        container.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->goOnline(nas.baseUrl());
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        // Reading the clock provider now builds it and sets clock, which run() dereferences.
        container.read(clockProvider);
        const auto tokens = nas.issueTokens();
        run(container.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
        // photo is the id the fake NAS gave a picture in root.
        photo = QString::fromStdString(nas.files().addFile("root", "studio.png", "png"));
    }
    // The body runs before any member is destroyed, so the container's providers are disposed
    // while the fake NAS and storage still exist.
    ~StudioProfileNotifierTest() override { container.dispose(); }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        // Drives the task to its end on the virtual clock and hands back its result.
        return testing::runInVirtualTime(std::move(task), *clock);
    }
    StudioProfileNotifier &profiles() { return container.read(studioProfileProvider); }
    // Lets the load under way end, whatever its outcome.
    StudioProfileValue settled()
    {
        // Awaits the load under way and swallows its failure, since the failure is already
        // recorded in the value read afterwards.
        run([](StudioProfileNotifier &profiles) -> QCoro::Task<> {
            try {
                co_await profiles.current();
            } catch (...) {
                ignoreFailure(QStringLiteral("settings"), QStringLiteral("the studio profile's load, which the value carries"));
            }
        }(profiles()));
        return profiles().value();
    }
    // Gives no value when the picture became the logo, or the sentence to show when it did not.
    std::optional<QString> useAsLogo() { return run(useAsStudioLogo(container, photo, QStringLiteral("studio.png"))); }

    testing::FakeNas nas;
    testing::TestSecureStorage storage;
    Container container;
    testing::VirtualClock *clock = nullptr;
    QString photo;
};

TEST_F(StudioProfileNotifierTest, APictureBecomesTheLogoAndTheStudioNameStays)
{
    // The NAS starts with a name and no logo.
    nas.studioProfile().setProfile(Json{{"studio_name", "Lumen"}, {"logo_file_id", nullptr}});
    EXPECT_EQ(settled().profile, StudioProfile{.studioName = "Lumen"});

    // No sentence means the save succeeded.
    EXPECT_EQ(useAsLogo(), std::nullopt);
    const StudioProfile stored{.studioName = "Lumen", .logoFileId = photo, .logoFileName = "studio.png"};
    EXPECT_EQ(profiles().value().profile, stored);
    EXPECT_FALSE(profiles().value().loading);
    EXPECT_EQ(nas.studioProfile().profile(),
              (Json{{"studio_name", "Lumen"}, {"logo_file_id", photo.toStdString()}, {"logo_file_name", "studio.png"}}));
    // The PUT body holds the name and the logo id only, and the NAS adds logo_file_name itself.
    EXPECT_EQ(nas.studioProfile().puts(), std::vector<std::string>{R"({"studio_name":"Lumen","logo_file_id":")"
                                                                   + photo.toStdString() + R"("})"})
        << "the file's name is the NAS's to add";
}

TEST_F(StudioProfileNotifierTest, ANasWithoutStudioBrandingSaysItNeedsAnUpdateUntilItHasIt)
{
    // A NAS without studio branding makes the load fail, leaves no profile, and gives the logo
    // action the update sentence.
    nas.studioProfile().setSupported(false);
    const StudioProfileValue failed = settled();
    EXPECT_TRUE(studioBrandingUnsupported(failed));
    EXPECT_FALSE(failed.profile);
    EXPECT_EQ(useAsLogo(), "This Kestrova needs an update for studio branding.");

    nas.studioProfile().setSupported(true);
    // While it loads again, the earlier unsupported error still shows; only a successful load
    // clears it.
    profiles().reload();
    EXPECT_TRUE(profiles().value().loading);
    EXPECT_TRUE(studioBrandingUnsupported(profiles().value())) << "while it loads again after that error";
    EXPECT_FALSE(studioBrandingUnsupported(settled()));
    EXPECT_EQ(useAsLogo(), std::nullopt);
}

TEST_F(StudioProfileNotifierTest, EachOtherFailureHasItsOwnSentence)
{
    // A GET reply spoils the reload before the save and a PUT reply spoils the save; an error
    // answer brings its own message, while an undecodable body gives the general save sentence.
    const struct {
        const char *method;
        testing::FakeReply reply;
        QString sentence;
    } cases[] = {
        {"GET", {500, R"({"error_code":"INTERNAL","message":"The profile store is busy.","request_id":"r-1"})"},
         "The profile store is busy."},
        {"PUT", {403, R"({"error_code":"PERMISSION_DENIED","message":"Guests have no studio.","request_id":"r-2"})"},
         "Guests have no studio."},
        {"PUT", {200, "not json", "text/plain"}, "Could not save your studio branding."},
        {"GET", {200, R"({"studio_name":7})"}, "Could not save your studio branding."},
    };
    // The first load ends before the loop, so each case reloads from a loaded profile.
    settled();
    for (const auto &each : cases) {
        // The scripted reply answers only the next request of that method; later ones reach the
        // fake NAS as usual.
        nas.answerNext(each.method, "/api/v1/studio-profile", each.reply);
        profiles().reload();
        const StudioProfileValue before = settled();
        EXPECT_FALSE(studioBrandingUnsupported(before));
        EXPECT_EQ(useAsLogo(), each.sentence) << each.method << " " << each.reply.body;
        EXPECT_EQ(profiles().value().profile, before.profile) << "a failed save changes nothing";
        // The NAS still holds no logo after each failure.
        EXPECT_EQ(nas.studioProfile().profile()["logo_file_id"], nullptr);
    }
}

} // namespace
} // namespace kestrova
