// Deleting the account on its screen, against the fake cloud with its preview,
// its keep-or-delete demands and its phone re-confirmation, and the phone
// re-confirmation panel over the fake login page.

#include "cloud/fake_cloud.h"
#include "cloud/fake_identity_provider.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "core/storage/secure_storage_provider.h"
#include "features/account/account_screens.h"
#include "features/account/pool_files_fetcher.h"
#include "features/auth/auth_controller.h"
#include "support/fake_login_page_opener.h"
#include "support/memory_account_card_store.h"
#include "support/qml_screen.h"
#include "support/screenshots.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QUrlQuery>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeCloud;
using testing::FakeIdentityProvider;
using testing::FakeLoginPageOpener;
using testing::runTask;
using testing::waitUntil;

// Drives the delete-account screen against a fake cloud and a fake identity provider, with a
// browser login replaced by an opener that answers on this origin. The fixture signs in through a
// loopback browser flow, serves each NAS's pool files from a map keyed by registry and counts
// every fetch, and records each DELETE sent to the cloud. Tests set the cloud's deletion preview,
// click the screen's controls, and check which file lists and notes appear, what choices the
// DELETE body carries, and that success signs out and clears local state. Phone re-confirmation is
// tested both through the screen, when the cloud answers REAUTH_REQUIRED, and through the panel on
// its own.
const QString deletionLoginOrigin = QStringLiteral("http://127.0.0.1:4012");

// Builds one deletion-preview entry; an outcome of "unclaim" is what makes the screen ask about
// that NAS's files.
Json previewEntry(const char *key, const char *name, const char *outcome)
{
    return Json{{"registryKey", key}, {"nasName", name}, {"outcome", outcome}};
}

// 3 files and folders of 10 and 1, of 20 in all: 7 more.
PoolFiles atticFiles()
{
    PoolFiles files;
    // The third field marks /secret as encrypted, which the list shows as "Encrypted item" instead
    // of its path.
    files.items = {PoolFileItem{QStringLiteral("/notes.txt"), false, false, 0},
                   PoolFileItem{QStringLiteral("/photos"), true, false, 10},
                   PoolFileItem{QStringLiteral("/one"), true, false, 1},
                   PoolFileItem{QStringLiteral("/secret"), false, true, 0}};
    files.totalFiles = 20;
    // Marking the listing truncated, with a total above what is listed, makes the screen add an
    // "and N more" row.
    files.truncated = true;
    return files;
}

class DeleteAccountTest : public ::testing::Test {
protected:
    DeleteAccountTest()
    {
        // The identity provider is connected to the cloud first, so tokens it issues are accepted
        // by the cloud's API.
        cloud.connectIdentityProvider(idp);
        Container &c = screen.container;
        storage.installIn(c);
        testing::reportWifi(c);
        c.override(firebaseAuthServiceProvider, [this](Container &c) {
            BrowserLoopbackAuthService::Settings settings;
            // The login origin matches the opener's origin, so the browser flow returns to the
            // fake login page.
            settings.loginOrigin = QUrl(deletionLoginOrigin + QStringLiteral("/login"));
            settings.secureTokenBaseUrl = idp.baseUrl();
            settings.identityToolkitBaseUrl = idp.baseUrl();
            Clock &clock = c.read(clockProvider);
            return std::make_unique<BrowserLoopbackAuthService>(clock, c.read(secureStorageProvider), opener,
                                                                HttpClient::create(clock), settings);
        });
        c.override(cloudApiClientProvider, [this](Container &c) {
            CloudApiClient::Options options;
            options.baseUrl = cloud.baseUrl();
            // The token is read from the auth service at each request, so a re-confirmed or
            // signed-out session is used at once.
            options.tokenSource = [&c] { return c.read(firebaseAuthServiceProvider).getIdToken(); };
            return std::make_unique<CloudApiClient>(c.read(clockProvider), std::move(options));
        });
        c.override(accountCardStoreProvider, [this](Container &) {
            // The raw pointer lets signedOut inspect the store; it stays null until the container
            // first builds the store.
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            card = made.get();
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
        // Each NAS's pool as the data plane would bring it; "reg-garage" cannot be reached.
        c.override(poolFilesFetcherProvider, [this](Container &) {
            return std::make_unique<PoolFilesFetcher>([this](QString key) -> QCoro::Task<PoolFiles> {
                // Every call is counted, the failing ones included, so the count shows which NASes
                // the screen asked about.
                ++poolFetches;
                if (!pools.contains(key))
                    throw PoolFilesUnavailable("NAS not reachable");
                co_return pools.value(key);
            });
        });
        pools.insert(QStringLiteral("reg-attic"), atticFiles());
        // An empty pool has nothing to list, so the screen should neither ask for a choice nor
        // report it unreachable.
        pools.insert(QStringLiteral("reg-empty"), PoolFiles{});
        // This only prepares the answer the opener gives to the next browser login; the sign-in
        // itself runs in open().
        signInAs("uid-ada");
    }
    // Gives queued events 150 ms of real time to run before the fixture's members are destroyed.
    ~DeleteAccountTest() override { testing::pumpRealEvents(150ms); }

    void signInAs(const std::string &uid)
    {
        // The opener answers the next login with a callback carrying a fresh identity-provider
        // sign-in for the given uid.
        opener.setSession(FakeIdentityProvider::callbackFor(idp.signIn(uid), "ada@example.com"));
    }
    AuthController &auth() { return screen.container.read(authControllerProvider); }
    bool open()
    {
        // The screen must be loaded while signed in, so the sign-in runs and the auth state must
        // leave loading first.
        runTask(screen.container.read(firebaseAuthServiceProvider).signInWithBrowser());
        EXPECT_TRUE(waitUntil([&] { return auth().state().status != AuthStatus::loading; }));
        const bool loaded = screen.loadUrl(accountScreen(QStringLiteral("DeleteAccountScreen")), {900, 900});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        return loaded;
    }
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] {
            screen.settle();
            found = screen.find(name);
            return found && found->isVisible();
        });
        // Returns null when the item never became visible in time, so callers can ASSERT on the
        // result.
        return found && found->isVisible() ? found : nullptr;
    }
    QString textOf(const QString &name) { return screen.find(name)->property("text").toString(); }
    QStringList listedRows(const QString &name)
    {
        QVariant rows = screen.find(name)->property("rows");
        // QML may hand back a JavaScript array as a QJSValue; converting it to a variant first
        // lets it become a string list.
        if (rows.canConvert<QJSValue>())
            rows = rows.value<QJSValue>().toVariant();
        return rows.toStringList();
    }
    // Only DELETE requests to /v1/account are kept, in the order the cloud saw them.
    std::vector<FakeCloud::SeenRequest> deletes() const
    {
        std::vector<FakeCloud::SeenRequest> found;
        for (const auto &seen : cloud.seen()) {
            if (seen.method == "DELETE" && seen.path == "/v1/account")
                found.push_back(seen);
        }
        return found;
    }
    // The modal's closing runs on the test's animation clock: it is advanced.
    bool signedOut()
    {
        return waitUntil([&] {
            screen.settle();
            // Signing out counts only when the auth state is unauthenticated and the card store
            // has been cleared exactly once.
            return auth().state().status == AuthStatus::unauthenticated && card->localClears == 1;
        });
    }

    // These are declared before the screen, so they are destroyed after it and outlive the
    // container lambdas that capture this.
    FakeIdentityProvider idp;
    FakeCloud cloud;
    FakeLoginPageOpener opener{deletionLoginOrigin};
    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
    testing::MemoryAccountCardStore *card = nullptr;
    QMap<QString, PoolFiles> pools;
    int poolFetches = 0;
};

TEST_F(DeleteAccountTest, ThePreviewAsksForTheFilesOfEachUnclaimedNasAndDeletionSignsOut)
{
    Json promoted = previewEntry("reg-office", "Office", "promote_then_remove");
    // A promoted NAS names its successor; it goes to another member, so there is nothing to ask
    // about its files.
    promoted["successorName"] = "Bob";
    cloud.setDeletionPreview(Json::array({previewEntry("reg-home", "Home", "removed"), promoted,
                                          previewEntry("reg-attic", "Attic", "unclaim"),
                                          previewEntry("reg-garage", "Garage", "unclaim"),
                                          previewEntry("reg-empty", "Spare", "unclaim")}));
    ASSERT_TRUE(open());
    ASSERT_TRUE(shown(QStringLiteral("pool-files-list-reg-attic")));
    // Only Attic, Garage and Spare are "unclaim", so Home and Office are never fetched, and the
    // failing Garage fetch still counts.
    EXPECT_EQ(poolFetches, 3) << "only the NASes that go back to unclaimed";

    // Folders show their file count with a singular for one, the encrypted item is named
    // generically, and the truncated listing ends with its remainder.
    EXPECT_EQ(listedRows(QStringLiteral("pool-files-list-reg-attic")),
              (QStringList{QStringLiteral("/notes.txt"), QStringLiteral("/photos (10 files)"),
                           QStringLiteral("/one (1 file)"), QStringLiteral("Encrypted item"),
                           QStringLiteral("and 7 more")}));
    EXPECT_EQ(textOf(QStringLiteral("pool-unreachable-reg-garage")),
              QStringLiteral("Can't reach Garage to list your files, so they will be kept for whoever claims it next."));
    // Spare's pool is empty, so neither a file list nor an unreachable note is shown for it.
    EXPECT_FALSE(screen.find(QStringLiteral("pool-files-list-reg-empty"))->isVisible()) << "nothing to ask";
    EXPECT_FALSE(screen.find(QStringLiteral("pool-unreachable-reg-empty"))->isVisible());

    QQuickItem *confirm = screen.find(QStringLiteral("delete-account-confirm"));
    // Confirm stays disabled until every NAS with a file list has a keep-or-delete choice.
    EXPECT_FALSE(confirm->isEnabled()) << "Attic's files need a choice";
    EXPECT_TRUE(screen.find(QStringLiteral("delete-account-cancel"))->isVisible());

    screen.click(screen.find(QStringLiteral("pool-choice-delete-reg-attic")));
    ASSERT_TRUE(shown(QStringLiteral("pool-delete-note-reg-attic")));
    EXPECT_EQ(textOf(QStringLiteral("pool-delete-note-reg-attic")),
              QStringLiteral("Everything in this list is deleted from Attic, encrypted items and files in photo "
                             "albums included. This can't be undone."));
    ASSERT_TRUE(confirm->isEnabled());
    testing::saveScreenshotIfAsked(screen, QStringLiteral("delete-account"));

    screen.click(confirm);
    ASSERT_TRUE(signedOut());
    ASSERT_EQ(deletes().size(), 1u);
    // Only Attic was chosen; Spare and Garage, which had nothing to ask, are sent as "keep".
    EXPECT_EQ(*json::parse(deletes()[0].body),
              (Json{{"choices", {{"reg-attic", "delete"}, {"reg-empty", "keep"}, {"reg-garage", "keep"}}}}));
    EXPECT_TRUE(cloud.accountDeletedByRequest());
    // The signed-out user's session is gone from this computer.
    EXPECT_TRUE(waitUntil([&] {
        // Checked in a wait because the refresh token's removal from secure storage may finish
        // after the sign-out itself.
        return !storage.backend->values().contains(BrowserLoopbackAuthService::refreshTokenKey);
    }));
}

TEST_F(DeleteAccountTest, ANasTheCloudStillWantsAChoiceForIsAskedAgainKeepingTheOthers)
{
    // At first the Shed is simply removed, so only Attic's files are asked about.
    cloud.setDeletionPreview(
        Json::array({previewEntry("reg-attic", "Attic", "unclaim"), previewEntry("reg-shed", "Shed", "removed")}));
    ASSERT_TRUE(open());
    ASSERT_TRUE(shown(QStringLiteral("pool-choice-keep-reg-attic")));
    screen.click(screen.find(QStringLiteral("pool-choice-keep-reg-attic")));

    // Meanwhile the Shed's last other member left: it goes back to unclaimed too.
    pools.insert(QStringLiteral("reg-shed"), atticFiles());
    cloud.setDeletionPreview(
        Json::array({previewEntry("reg-attic", "Attic", "unclaim"), previewEntry("reg-shed", "Shed", "unclaim")}));
    cloud.requireChoices({"reg-shed"});
    screen.click(screen.find(QStringLiteral("delete-account-confirm")));

    // The refusal keeps the user signed in and shows the error together with the Shed's newly
    // fetched file list.
    ASSERT_TRUE(shown(QStringLiteral("delete-account-error")));
    EXPECT_EQ(textOf(QStringLiteral("delete-account-error")),
              QStringLiteral("Choose what happens to your files on each NAS below, then try again."));
    ASSERT_TRUE(shown(QStringLiteral("pool-files-list-reg-shed")));
    EXPECT_TRUE(screen.find(QStringLiteral("pool-choice-keep-reg-attic"))->property("checked").toBool())
        << "the earlier choice stays";
    QQuickItem *confirm = screen.find(QStringLiteral("delete-account-confirm"));
    // The button turns into "Try again" and stays disabled until the new NAS has a choice.
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Try again"));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_NE(auth().state().status, AuthStatus::unauthenticated) << "still signed in";

    screen.click(screen.find(QStringLiteral("pool-choice-delete-reg-shed")));
    screen.settle();
    screen.click(confirm);
    ASSERT_TRUE(signedOut());
    // The second DELETE carries the kept Attic choice together with the new Shed choice.
    EXPECT_EQ(*json::parse(deletes().back().body),
              (Json{{"choices", {{"reg-attic", "keep"}, {"reg-shed", "delete"}}}}));
}

TEST_F(DeleteAccountTest, TheCloudsDemandForThePhoneIsMetInTheBrowser)
{
    cloud.setDeletionPreview(Json::array({previewEntry("reg-home", "Home", "removed")}));
    // Only the first DELETE is answered 401 REAUTH_REQUIRED; later requests go through as normal.
    cloud.answerNext("DELETE", "/v1/account", 401, Json{{"code", "REAUTH_REQUIRED"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(shown(QStringLiteral("delete-account-confirm")));
    EXPECT_TRUE(screen.find(QStringLiteral("delete-account-confirm"))->isEnabled()) << "no choice to make";
    // Here the cancel button is hidden, whereas the first test, which has NASes to ask about,
    // expects it shown.
    EXPECT_FALSE(screen.find(QStringLiteral("delete-account-cancel"))->isVisible());

    screen.click(screen.find(QStringLiteral("delete-account-confirm")));
    QQuickItem *browser = shown(QStringLiteral("reauth-browser"));
    ASSERT_TRUE(browser);
    EXPECT_EQ(screen.find<QObject>(QStringLiteral("app-modal"))->property("title").toString(), QStringLiteral("Confirm your phone"));
    // The next browser login returns the same account, so the re-confirmation matches.
    signInAs("uid-ada");
    screen.click(browser);
    ASSERT_TRUE(signedOut());
    // The last URL the opener saw must carry purpose=phone-reauth, so this login was the
    // re-confirmation and not a plain sign-in.
    EXPECT_EQ(QUrlQuery(opener.opened().last()).queryItemValue(QStringLiteral("purpose")), QStringLiteral("phone-reauth"));
    // The refused DELETE and its retry after re-confirmation make two, the retry with an empty
    // choices object.
    EXPECT_EQ(deletes().size(), 2u);
    EXPECT_EQ(*json::parse(deletes().back().body), (Json{{"choices", Json::object()}}));
}

TEST_F(DeleteAccountTest, ClosingThePhoneConfirmationKeepsTheAccount)
{
    cloud.setDeletionPreview(Json::array());
    cloud.answerNext("DELETE", "/v1/account", 401, Json{{"code", "REAUTH_REQUIRED"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(shown(QStringLiteral("delete-account-confirm")));
    screen.click(screen.find(QStringLiteral("delete-account-confirm")));
    ASSERT_TRUE(shown(QStringLiteral("reauth-browser")));
    // Closing the modal directly stands for the user giving up on the phone confirmation.
    QMetaObject::invokeMethod(screen.find<QObject>(QStringLiteral("app-modal")), "close");

    ASSERT_TRUE(shown(QStringLiteral("delete-account-error")));
    EXPECT_EQ(textOf(QStringLiteral("delete-account-error")),
              QStringLiteral("We couldn't confirm your phone. Your account was not deleted."));
    EXPECT_TRUE(screen.find(QStringLiteral("delete-account-confirm"))->isEnabled());
    // No second DELETE is sent after the modal is closed, and the button is ready for another
    // attempt.
    EXPECT_EQ(deletes().size(), 1u);
    EXPECT_NE(auth().state().status, AuthStatus::unauthenticated);
}

TEST_F(DeleteAccountTest, AFailedPreviewOffersToTryAgain)
{
    // The preview answers 500 once, so the retry fetches it normally and the confirm button
    // appears.
    cloud.answerNext("GET", "/v1/account/deletion-preview", 500, Json::object());
    ASSERT_TRUE(open());
    ASSERT_TRUE(shown(QStringLiteral("delete-account-retry-preview")));
    screen.click(screen.find(QStringLiteral("delete-account-retry-preview")));
    ASSERT_TRUE(shown(QStringLiteral("delete-account-confirm")));
}

// The panel alone: a confirmation that comes back as another account is
// refused with its sentence and the button is usable again.
TEST_F(DeleteAccountTest, APhoneConfirmedForAnotherAccountIsRefused)
{
    // The panel is loaded alone after an ordinary sign-in as uid-ada.
    runTask(screen.container.read(firebaseAuthServiceProvider).signInWithBrowser());
    ASSERT_TRUE(screen.loadText(QStringLiteral(R"QML(
        import QtQuick
        import Kestrova.Features
        Item { PhoneReauthPanel { width: 400 } }
    )QML"))) << screen.errors().toStdString();
    // The next browser login returns uid-eve, a different account from the one signed in.
    signInAs("uid-eve");
    QQuickItem *browser = shown(QStringLiteral("reauth-browser"));
    ASSERT_TRUE(browser);
    screen.click(browser);
    ASSERT_TRUE(shown(QStringLiteral("reauth-error")));
    EXPECT_EQ(textOf(QStringLiteral("reauth-error")),
              QStringLiteral("That phone belongs to a different Kestrova account. Use the phone number on this account."));
    EXPECT_TRUE(browser->isEnabled());
    EXPECT_EQ(browser->property("text").toString(), QStringLiteral("Continue in browser"));
    const auto user = runTask(screen.container.read(firebaseAuthServiceProvider).getCurrentUser());
    // The signed-in user is still uid-ada, so the refused confirmation did not replace the
    // session.
    EXPECT_EQ(user->uid, QStringLiteral("uid-ada")) << "the other account's session was not taken";
}

} // namespace
} // namespace kestrova
