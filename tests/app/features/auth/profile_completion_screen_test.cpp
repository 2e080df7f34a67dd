// The profile completion screen, offscreen, over the real sign-in controller
// with a scripted cloud identity and the account card in memory.

#include "features/auth/auth_controller.h"
#include "features/auth/auth_screens.h"
#include "support/fake_firebase_auth.h"
#include "support/memory_account_card_store.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// Runs the profile screen over the real sign-in controller, a fake identity service for "uid-1"
// and an in-memory account card.
class ProfileCompletionScreenTest : public ::testing::Test {
protected:
    ProfileCompletionScreenTest()
    {
        Container &c = screen.container;
        storage.installIn(c);
        testing::reportWifi(c);
        // The fake service's token function appends "-token" to the uid, so "uid-1" always gets
        // "uid-1-token".
        c.override(firebaseAuthServiceProvider, [](Container &) {
            return std::make_unique<testing::FakeFirebaseAuth>(
                QStringLiteral("uid-1"), [](const QString &uid) { return std::optional<QString>(uid + QStringLiteral("-token")); });
        });
        // The provider builds the store lazily; `card` stays null until the container first reads
        // it.
        c.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            // A non-owning pointer; the container owns the store, and the test reads the saved
            // card through this pointer.
            card = made.get();
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
    }
    // Lets pending real events finish before the screen and storage are destroyed.
    ~ProfileCompletionScreenTest() override { testing::pumpRealEvents(100ms); }

    AuthController &auth() { return screen.container.read(authControllerProvider); }
    // The screen is loaded only after the controller reaches needsProfile; if that never happens
    // the expectation fails, but loading still goes ahead.
    bool open()
    {
        EXPECT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::needsProfile; }));
        // Offscreen at 1280×900; QML errors are reported as a test failure and false is returned.
        const bool loaded = screen.loadUrl(authScreen(QStringLiteral("ProfileCompletionScreen")), {1280, 900});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        return loaded;
    }
    void setText(const char *name, const QString &text)
    {
        screen.find(QLatin1String(name))->setProperty("text", text);
        screen.settle();
    }
    // Reads the error each field shows, not the validator's result directly.
    QString errorOf(const char *name) { return screen.find(QLatin1String(name))->property("shownError").toString(); }
    // A missing mark counts as not shown, so this never dereferences null.
    bool checkShown()
    {
        QQuickItem *mark = screen.find(QStringLiteral("profile-email-valid"));
        return mark && mark->isVisible();
    }

    // Declared before the screen, so the storage outlives it.
    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
    testing::MemoryAccountCardStore *card = nullptr;
};

TEST_F(ProfileCompletionScreenTest, FieldsAreCheckedAndTheTrimmedProfileIsSaved)
{
    ASSERT_TRUE(open());
    // Only the first name is touched; the other two fields stay empty, so all three errors appear
    // at once.
    setText("profile-first-name", QStringLiteral("   "));
    screen.click(screen.find(QStringLiteral("profile-submit")));
    screen.settle();
    EXPECT_EQ(errorOf("profile-first-name"), QStringLiteral("Required"));
    EXPECT_EQ(errorOf("profile-last-name"), QStringLiteral("Required"));
    EXPECT_EQ(errorOf("profile-email"), QStringLiteral("Email is required"));
    // Refused input leaves the controller waiting for a profile.
    EXPECT_EQ(auth().state().status, AuthStatus::needsProfile);

    // The check mark follows the address as it is typed.
    EXPECT_FALSE(checkShown());
    // "ada@example" has no dot after the @, the same case validateEmail calls invalid, so the mark
    // stays hidden.
    setText("profile-email", QStringLiteral("ada@example"));
    EXPECT_FALSE(checkShown());
    setText("profile-email", QStringLiteral("ada@example.com"));
    EXPECT_TRUE(checkShown());
    // Clearing the field hides the mark again.
    setText("profile-email", QString());
    EXPECT_FALSE(checkShown());

    // All three values carry stray spaces, so the saved profile shows whether they were trimmed.
    setText("profile-first-name", QStringLiteral(" Ada "));
    setText("profile-last-name", QStringLiteral("Lovelace "));
    setText("profile-email", QStringLiteral(" ada@example.com"));
    screen.click(screen.find(QStringLiteral("profile-submit")));
    // Saving the profile moves the controller to firebaseOnly.
    ASSERT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::firebaseOnly; }));
    EXPECT_EQ(auth().state().firstName, QStringLiteral("Ada"));
    EXPECT_EQ(auth().state().lastName, QStringLiteral("Lovelace"));
    ASSERT_TRUE(card->card && card->card->profile());
    // The card's display name is the two trimmed names joined by one space.
    EXPECT_EQ(card->card->profile()->displayName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(card->card->profile()->email, QStringLiteral("ada@example.com"));
}

} // namespace
} // namespace kestrova
