// The set-up wizards of a new NAS, driven offscreen: each step is checked
// before it is left, the entered values survive going back, and nothing is
// sent anywhere.

#include "core/router/app_router.h"
#include "features/auth/auth_controller.h"
#include "features/setup/setup_screens.h"
#include "support/qml_screen.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

class SetupWizardsTest : public ::testing::Test {
protected:
    // Signed in to the cloud without a NAS, as the route table lets one in here.
    SetupWizardsTest()
    {
        // The auth state is cloud-only with a verified phone.
        screen.container.override(authControllerProvider, [](Container &) {
            return std::make_unique<AuthController>(AuthState{.status = AuthStatus::firebaseOnly, .phoneVerified = true});
        });
    }

    bool open(const char *screenName)
    {
        // Loads the named setup screen at 1280 by 900 and turns QML load errors into a test
        // failure.
        const bool loaded = screen.loadUrl(setupScreen(QLatin1String(screenName)), {1280, 900});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return loaded;
    }
    QQuickItem *find(const char *name) { return screen.find(QLatin1String(name)); }
    void setText(const char *name, const QString &text)
    {
        find(name)->setProperty("text", text);
        screen.settle();
    }
    void press(const char *name)
    {
        screen.click(find(name));
        screen.settle();
    }
    // Reads the error the field is showing now, empty when there is none.
    QString errorOf(const char *field) { return find(field)->property("shownError").toString(); }
    // A missing item counts as not visible.
    bool visible(const char *name) { return find(name) && find(name)->isVisible(); }
    // The step control is the first item that has all of current, labels and canLeave; -1 means
    // none was found.
    int current()
    {
        for (QQuickItem *item : screen.root()->findChildren<QQuickItem *>()) {
            const QVariant value = item->property("current");
            if (value.isValid() && item->property("labels").isValid() && item->property("canLeave").isValid())
                return value.toInt();
        }
        return -1;
    }

    testing::QmlScreen screen;
};

TEST_F(SetupWizardsTest, TheDesktopWizardChecksEachStepAndKeepsWhatWasEntered)
{
    ASSERT_TRUE(open("DesktopSetupScreen"));
    EXPECT_FALSE(visible("setup-back")) << "no way back from the first step";

    // Continuing from an empty first step shows both errors and stays on step 0.
    press("setup-continue");
    EXPECT_EQ(errorOf("setup-admin-name"), QStringLiteral("Required"));
    EXPECT_EQ(errorOf("setup-admin-email"), QStringLiteral("Email is required"));
    EXPECT_EQ(current(), 0);
    setText("setup-admin-name", QStringLiteral("Ada"));
    // An address with nothing after "@" is rejected for its form, not as missing.
    setText("setup-admin-email", QStringLiteral("ada@"));
    press("setup-continue");
    EXPECT_EQ(errorOf("setup-admin-email"), QStringLiteral("Enter a valid email"));
    EXPECT_EQ(current(), 0);
    setText("setup-admin-email", QStringLiteral("ada@example.com"));
    press("setup-continue");
    ASSERT_EQ(current(), 1);

    EXPECT_EQ(find("setup-storage-path")->property("text").toString(), QStringLiteral("KestrovaData"));
    // A path of spaces alone counts as empty.
    setText("setup-storage-path", QStringLiteral("   "));
    press("setup-continue");
    EXPECT_EQ(errorOf("setup-storage-path"), QStringLiteral("Required"));
    EXPECT_EQ(current(), 1);
    setText("setup-storage-path", QStringLiteral("/srv/kestrova"));
    press("setup-continue");
    ASSERT_EQ(current(), 2);
    // On the last step the continue button reads "Finish".
    EXPECT_EQ(find("setup-continue")->property("text").toString(), QStringLiteral("Finish"));

    press("setup-remote-toggle");
    EXPECT_TRUE(find("setup-remote-toggle")->property("checked").toBool());
    // Going back shows the storage path that was entered, and coming forward again keeps the
    // switch on.
    press("setup-back");
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(find("setup-storage-path")->property("text").toString(), QStringLiteral("/srv/kestrova"));
    press("setup-continue");
    EXPECT_TRUE(find("setup-remote-toggle")->property("checked").toBool()) << "the switch keeps its position";

    // Finish on the last step shows the done button and hides the continue button.
    press("setup-continue");
    ASSERT_TRUE(visible("setup-done"));
    EXPECT_FALSE(visible("setup-continue"));
}

TEST_F(SetupWizardsTest, ThePiWizardNeedsADrive)
{
    // The Pi wizard has two steps: the admin and the drives.
    ASSERT_TRUE(open("PiSetupScreen"));
    setText("setup-admin-name", QStringLiteral("Ada"));
    setText("setup-admin-email", QStringLiteral("ada@example.com"));
    press("setup-continue");
    ASSERT_EQ(current(), 1);
    EXPECT_EQ(find("setup-continue")->property("text").toString(), QStringLiteral("Finish"));

    // Finishing with no drive ticked shows the drive error and does not reach the done state.
    press("setup-continue");
    EXPECT_EQ(find("setup-drive-error")->property("text").toString(), QStringLiteral("Select at least one drive"));
    EXPECT_FALSE(visible("setup-done"));
    press("drive-1");
    EXPECT_FALSE(visible("setup-drive-error")) << "ticking a drive clears the message";
    EXPECT_TRUE(find("drive-1")->property("checked").toBool());
    press("setup-continue");
    ASSERT_TRUE(visible("setup-done"));

    // The done button leaves the wizard for the app's start.
    press("setup-done");
    EXPECT_EQ(screen.container.read(routerProvider).location(), QStringLiteral("/discovery"))
        << "\"/\", where the route table sends a user without a NAS on";
}

} // namespace
} // namespace kestrova
