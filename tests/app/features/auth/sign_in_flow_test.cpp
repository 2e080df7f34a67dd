// Signing in as a person does it, on the whole application frame offscreen:
// the browser sign-in (a fake login page), recognition at the test NAS, the
// two-factor set-up read back with zbarimg and answered with oathtool, the
// shell, and the sign-out that logs out at the NAS.

#include "cloud/fake_identity_provider.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "core/identity/user_namespace.h"
#include "core/router/app_router.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_controller.h"
#include "features/shell/shell_screens.h"
#include "features/shell/shell_state.h"
#include "nas/fake_nas.h"
#include "support/fake_login_page_opener.h"
#include "support/memory_account_card_store.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeIdentityProvider;
using testing::FakeLoginPageOpener;
using testing::FakeNas;
using testing::reportWifi;
using testing::runTask;
using testing::waitUntil;

// Origin of the fake login page, shared by the opener and the login URL the auth service is given.
const QString loginOrigin = QStringLiteral("http://127.0.0.1:4010");
// Shared by the fake NAS identity and the card entry, so the NAS on the card is the one
// discovered.
const QString flowDeviceId = QStringLiteral("nas-1");

// The output of a reference program, trimmed; empty when it failed.
QString runTool(const QString &program, const QStringList &arguments)
{
    // A missing program gives an empty path, so the process fails to start and the result is
    // empty.
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), arguments);
    // Waits at most 20 s; a timeout or a non-zero exit gives an empty result, so the caller's
    // comparison fails.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The authenticator code of a secret, `stepsAhead` 30-second steps from now.
QString oathtoolCode(const QString &secret, int stepsAhead = 0)
{
    // Each step is 30 s: with stepsAhead 1 the time is 30 s ahead, giving the code that follows
    // the current one.
    const qint64 at = QDateTime::currentSecsSinceEpoch() + stepsAhead * 30;
    // --totp with -b reads the secret as base32, and --now=@seconds fixes the time the code is
    // computed for.
    return runTool(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("-b"),
                                                QStringLiteral("--now=@%1").arg(at), secret});
}

// Runs the whole application frame over the fake NAS and identity provider, with the NAS already
// on the account card, so sign-in goes straight to recognition at that NAS.
class SignInFlowTest : public ::testing::Test {
protected:
    SignInFlowTest()
    {
        // The NAS reports flowDeviceId during discovery, matching the card entry.
        nas.discovery().setIdentity(testing::FakeNasIdentity::withId(flowDeviceId.toStdString()));
        nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
        Container &c = screen.container;
        storage.installIn(c);
        reportWifi(c);
        // The real browser sign-in service, both token endpoints on the fake provider, and the
        // opener acting as the browser.
        c.override(firebaseAuthServiceProvider, [this](Container &c) {
            BrowserLoopbackAuthService::Settings settings;
            settings.loginOrigin = QUrl(loginOrigin + QStringLiteral("/login"));
            settings.secureTokenBaseUrl = idp.baseUrl();
            settings.identityToolkitBaseUrl = idp.baseUrl();
            Clock &clock = c.read(clockProvider);
            return std::make_unique<BrowserLoopbackAuthService>(clock, c.read(secureStorageProvider), opener,
                                                                HttpClient::create(clock), settings);
        });
        // The NAS is registered on the account card from an earlier visit.
        c.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            CardNasEntry entry;
            entry.deviceId = flowDeviceId;
            entry.name = QStringLiteral("Home");
            entry.role = QStringLiteral("admin");
            entry.lan.ips = {QStringLiteral("127.0.0.1")};
            entry.lan.port = nas.port();
            made->card = AccountCard(std::nullopt, {entry}, flowDeviceId);
            // Non-owning; set when the container first builds the store, and used to count local
            // clears at sign-out.
            card = made.get();
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
    }
    // Gives replies still in flight time to arrive before the fakes are destroyed.
    ~SignInFlowTest() override { testing::pumpRealEvents(150ms); }

    // The login page signs this user in with a phone and a name.
    FakeIdentityProvider::Session preparePage(const std::string &uid = "uid-ada")
    {
        const FakeIdentityProvider::Session session = idp.signIn(uid);
        Json callback = FakeIdentityProvider::callbackFor(session, "ada@example.com");
        callback["phoneNumber"] = "+15550100";
        callback["displayName"] = "Ada Lovelace";
        opener.setSession(callback);
        return session;
    }
    // Settles even after a failed load, and reports the QML errors as a failure.
    bool open()
    {
        const bool ok = screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 800});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }
    AuthController &auth() { return screen.container.read(authControllerProvider); }
    QString location() { return screen.container.read(routerProvider).location(); }
    bool reach(const QString &path)
    {
        return waitUntil([&] {
            screen.settle();
            return location() == path;
        });
    }
    QString textOf(const char *name) { return screen.find(name)->property("text").toString(); }
    // Sets the field's text without submitting; callers click the submit button themselves.
    void enterCode(const char *field, const QString &code)
    {
        screen.find(field)->setProperty("text", code);
        screen.settle();
    }
    // Only fullyAuthenticated counts; intermediate states such as a pending two-factor step do
    // not.
    bool isSignedIn() { return auth().state().status == AuthStatus::fullyAuthenticated; }

    FakeNas nas;
    FakeIdentityProvider idp;
    // Built with the same origin as the login URL above.
    FakeLoginPageOpener opener{loginOrigin};
    testing::TestSecureStorage storage;
    // Declared last, so it is destroyed before the fakes and the storage.
    testing::QmlScreen screen;
    testing::MemoryAccountCardStore *card = nullptr;
};

TEST_F(SignInFlowTest, TheBrowserSignInLandsInTheShellAndSignOutLogsOutAtTheNas)
{
    preparePage();
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/login")));

    screen.click(screen.find("login-browser"));
    // Also waits for the first name, so the profile has been read before the shell's name is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return isSignedIn() && auth().state().firstName; }));
    ASSERT_TRUE(reach(QStringLiteral("/")));
    ASSERT_TRUE(screen.find("app-shell"));
    EXPECT_EQ(textOf("account-name"), QStringLiteral("Ada Lovelace"));
    // Sign-in was recognised by the NAS exactly once.
    EXPECT_EQ(nas.recognitions(), 1);

    // The NAS refresh token held now; the logout below must reach the NAS with this exact token.
    const std::optional<QString> refresh = runTask(screen.container.read(tokenStoreProvider).refresh());
    ASSERT_TRUE(refresh);
    const std::optional<QString> user = screen.container.read(userNamespaceProvider).currentUserId();
    ASSERT_EQ(user, QStringLiteral("uid-ada"));

    // The provider returns a callable; calling it signs out.
    screen.container.read(shellLogOutProvider)();
    // The state changes before the call returns; the NAS logout below happens later.
    EXPECT_EQ(auth().state().status, AuthStatus::unauthenticated) << "signed out at once";
    ASSERT_TRUE(reach(QStringLiteral("/login")));
    // The NAS logout is asynchronous, so the test waits for it before comparing tokens.
    ASSERT_TRUE(waitUntil([&] { return !nas.loggedOutRefreshTokens().empty(); }));
    EXPECT_EQ(nas.loggedOutRefreshTokens(), std::vector<std::string>{refresh->toStdString()})
        << "the logout reached the NAS that held the session";
    // After logout the NAS no longer accepts the old refresh token.
    EXPECT_FALSE(nas.refreshTokenUsable(*refresh));

    // Nothing of the session is left on this computer.
    ASSERT_TRUE(waitUntil([&] {
        const auto &values = storage.backend->values();
        return std::none_of(values.keyBegin(), values.keyEnd(), [](const QString &key) {
            return key.startsWith(QLatin1String(NasTokenStore::accessPrefix))
                   || key.startsWith(QLatin1String(NasTokenStore::refreshPrefix))
                   || key == QLatin1String(NasTokenStore::activeDeviceKey)
                   || key == BrowserLoopbackAuthService::refreshTokenKey;
        });
    }));
    // Exactly one clear of the card kept on this computer.
    EXPECT_EQ(card->localClears, 1) << "the cached account card";
    EXPECT_FALSE(screen.container.read(userNamespaceProvider).currentUserId());
    EXPECT_FALSE(screen.container.read(connectionManagerProvider).profile());
}

TEST_F(SignInFlowTest, ANasThatRequiresTwoFactorIsEnrolledThroughTheSetUpScreen)
{
    // Missing tools make the test fail, not skip.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("oathtool")).isEmpty())
        GTEST_FAIL() << "zbarimg and oathtool are installed by scripts/setup";
    // A fixed secret, so the key shown on screen and the one scanned from the QR code can both be
    // compared with it.
    const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    preparePage();
    // Unlike the verification test's setup, this call sends sign-in to the set-up screen.
    nas.requireTwoFactorOfEveryone(secret, true);
    ASSERT_TRUE(open());

    screen.click(screen.find("login-browser"));
    ASSERT_TRUE(reach(QStringLiteral("/totp-setup")));
    // The manual key appears only after the set-up data has loaded.
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return screen.find("totp-setup-manual-key") && screen.find("totp-setup-manual-key")->isVisible();
    }));
    EXPECT_EQ(textOf("totp-setup-manual-key").toStdString(), secret);
    EXPECT_EQ(textOf("totp-setup-backup-codes-continue"), QStringLiteral("Continue")) << "sign-in forced the set-up";

    // The QR code on screen carries the otpauth address, as an app scans it.
    QTemporaryDir dir;
    // The window is saved as an image in a temporary directory and scanned as an authenticator app
    // would scan it.
    const QString shot = dir.filePath(QStringLiteral("setup.png"));
    ASSERT_TRUE(screen.window().grabWindow().save(shot));
    const QString scanned = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), shot});
    ASSERT_TRUE(scanned.startsWith(QStringLiteral("otpauth://totp/"))) << scanned.toStdString();
    // The secret is taken from the scanned address's query, so the codes below come from what the
    // screen showed.
    const QString scannedSecret = QUrlQuery(QUrl(scanned)).queryItemValue(QStringLiteral("secret"));
    EXPECT_EQ(scannedSecret.toStdString(), secret);

    // Five digits are refused on screen, and no confirm request reaches the NAS.
    enterCode("totp-setup-confirm-field", QStringLiteral("12345"));
    screen.click(screen.find("totp-setup-confirm-submit"));
    EXPECT_EQ(textOf("totp-setup-error"), QStringLiteral("Enter the 6-digit code"));
    EXPECT_TRUE(nas.seen("/api/v1/auth/totp/confirm").empty());

    // The code for the current 30-second step, from the scanned secret.
    const QString confirmCode = oathtoolCode(scannedSecret);
    enterCode("totp-setup-confirm-field", confirmCode);
    screen.click(screen.find("totp-setup-confirm-submit"));
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return screen.find("totp-setup-backup-codes")->isVisible();
    }));
    // The fake NAS returns these backup codes, one per line.
    EXPECT_EQ(textOf("totp-setup-backup-codes"), QStringLiteral("K7Q2-9XMC\nP4WD-7HRT\nZN8V-3LQA\nB6YE-2TKF"));
    // The confirmation body must include the sign-in's totp_token.
    const Json confirmBody = *json::parse(nas.seen("/api/v1/auth/totp/confirm").at(0).body);
    EXPECT_TRUE(confirmBody.contains("totp_token")) << "the sign-in token goes with the confirmation";

    // Nothing moves on until the codes are saved.
    QQuickItem *continueButton = screen.find("totp-setup-backup-codes-continue");
    // Continue stays disabled until saving the codes is confirmed.
    EXPECT_FALSE(continueButton->isEnabled());
    // Copying puts the same four lines on the system clipboard.
    screen.click(screen.find("totp-setup-copy-backup-codes"));
    screen.settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("K7Q2-9XMC\nP4WD-7HRT\nZN8V-3LQA\nB6YE-2TKF"));
    // (The 4 s of the floating message pass at once on the test's animation clock.)
    EXPECT_EQ(textOf("totp-setup-notice"), QStringLiteral("Backup codes copied"));
    // Confirming the codes were saved enables Continue.
    screen.click(screen.find("totp-setup-saved-confirm"));
    ASSERT_TRUE(continueButton->isEnabled());
    screen.click(continueButton);
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return screen.find("totp-setup-finish-field")->isVisible();
    }));

    // The code just used, then a mistyped one, then the app's next code.
    struct Attempt {
        QString code;
        QString shown;
    };
    // The mistyped code must differ from the confirm code, so 111111 is used when the confirm code
    // happens to be 000000.
    const QString mistyped = confirmCode == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // The code already used at confirmation gets the replay message, and a wrong code gets the
    // incorrect message; each is awaited before the next try.
    for (const Attempt &attempt :
         {Attempt{confirmCode, QStringLiteral("That code was already used — wait for your app to show the next one.")},
          Attempt{mistyped, QStringLiteral("Incorrect code. Try again.")}}) {
        enterCode("totp-setup-finish-field", attempt.code);
        screen.click(screen.find("totp-setup-finish-submit"));
        ASSERT_TRUE(waitUntil([&] {
            screen.settle();
            return textOf("totp-setup-finish-error") == attempt.shown;
        })) << textOf("totp-setup-finish-error").toStdString();
    }
    // The next step's code, 30 s ahead, differs from the one already used.
    enterCode("totp-setup-finish-field", oathtoolCode(scannedSecret, 1));
    screen.click(screen.find("totp-setup-finish-submit"));
    ASSERT_TRUE(reach(QStringLiteral("/"))) << textOf("totp-setup-finish-error").toStdString() << " at "
                                            << location().toStdString() << " "
                                            << static_cast<int>(auth().state().status);
    EXPECT_TRUE(isSignedIn());
    // Finishing set-up clears the two-factor token from the state.
    EXPECT_FALSE(auth().state().totpToken);
    EXPECT_EQ(textOf("account-name"), QStringLiteral("Ada Lovelace"));
}

TEST_F(SignInFlowTest, StartAgainReplacesAWaitingBrowserSignInWithoutAnError)
{
    // The fake page never answers, so the sign-in stays waiting.
    opener.setPage(FakeLoginPageOpener::Page::staysOpen);
    ASSERT_TRUE(open());
    QQuickItem *browser = screen.find("login-browser");
    screen.click(browser);
    screen.settle();
    // While waiting, the button shows the waiting label and is disabled, and the restart link is
    // visible.
    EXPECT_EQ(browser->property("text").toString(), QStringLiteral("Waiting for your browser…"));
    EXPECT_FALSE(browser->isEnabled());
    ASSERT_TRUE(screen.find("login-browser-restart")->isVisible());

    screen.click(screen.find("login-browser-restart"));
    // Real events run so the first attempt can finish ending before the screen is checked.
    testing::pumpRealEvents(100ms);
    screen.settle();
    // After the restart the button is still waiting and shows no error, because the first
    // attempt's end does not touch the newer one.
    EXPECT_EQ(browser->property("text").toString(), QStringLiteral("Waiting for your browser…"))
        << "the first attempt's end leaves the newer one busy";
    EXPECT_FALSE(screen.find("login-browser-error")->isVisible());
    // No token exchange took place.
    EXPECT_EQ(opener.exchanges().size(), 0u);
}

TEST_F(SignInFlowTest, ABrowserThatCannotOpenIsExplainedUnderTheButton)
{
    // The fake page fails to open the browser.
    opener.setPage(FakeLoginPageOpener::Page::cannotOpen);
    ASSERT_TRUE(open());
    screen.click(screen.find("login-browser"));
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return screen.find("login-browser-error")->isVisible();
    }));
    // The opener's error is shown under the button after a fixed lead-in, the button is enabled
    // again, and the user stays signed out.
    EXPECT_EQ(textOf("login-browser-error"),
              QStringLiteral("Sign-in was not completed: Could not open the browser for sign-in. Try again."));
    EXPECT_TRUE(screen.find("login-browser")->isEnabled());
    EXPECT_EQ(auth().state().status, AuthStatus::unauthenticated);
}

TEST_F(SignInFlowTest, TheVerificationScreenChecksCodesBeforeSendingAndKeepsBothTexts)
{
    preparePage();
    // Without the extra argument used in the set-up test, sign-in goes to the verification screen.
    nas.requireTwoFactorOfEveryone("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // Enrolled already: the gate asks for a code.
    ASSERT_TRUE(open());
    screen.click(screen.find("login-browser"));
    ASSERT_TRUE(reach(QStringLiteral("/totp-verify")));

    // An empty code is refused on screen.
    screen.click(screen.find("totp-verify-submit"));
    EXPECT_EQ(textOf("totp-verify-error"), QStringLiteral("Enter the 6-digit code"));
    enterCode("totp-verify-code-field", QStringLiteral("123"));
    // Switching to backup mode clears the error.
    screen.click(screen.find("totp-verify-toggle-backup"));
    EXPECT_FALSE(screen.find("totp-verify-error")->isVisible()) << "switching clears the error";
    screen.click(screen.find("totp-verify-submit"));
    // Backup mode has its own empty-field error.
    EXPECT_EQ(textOf("totp-verify-error"), QStringLiteral("Enter a backup code"));
    screen.click(screen.find("totp-verify-toggle-backup"));
    // Switching back restores the typed code, since each mode keeps its own text.
    EXPECT_EQ(textOf("totp-verify-code-field"), QStringLiteral("123")) << "the code stays";
    // None of the local refusals sent a verify request.
    EXPECT_TRUE(nas.seen("/api/v1/auth/totp/verify").empty());

    // Six digits pass the local check, so this code goes to the NAS, which refuses it; the test
    // waits for that reply.
    enterCode("totp-verify-code-field", QStringLiteral("000000"));
    screen.click(screen.find("totp-verify-submit"));
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return textOf("totp-verify-error") == QStringLiteral("Incorrect code. Try again.");
    })) << textOf("totp-verify-error").toStdString();

    // Signing out from the verification screen goes back to login.
    screen.click(screen.find("totp-verify-sign-out"));
    ASSERT_TRUE(reach(QStringLiteral("/login")));
}

} // namespace
} // namespace kestrova
