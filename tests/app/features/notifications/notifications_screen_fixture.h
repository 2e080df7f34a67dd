/*
 * Builds the container of an offscreen QmlScreen with fakes before any screen is loaded. These are
 * secure storage, a virtual clock, an online route to the fake NAS, the active NAS id, fake
 * Firebase sign-in whose ID tokens come from the fake cloud, and a cloud client aimed at that
 * cloud. After plugNotifications wires the notification features, a token pair issued by the fake
 * NAS is saved for nas-1. Tests then load QML with load, wait with settleUntil, which settles the
 * screen on each poll, and look items up by object name with shown and text.
 */
#pragma once

#include "cloud/fake_cloud.h"
#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/cloud_api_client.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/api/nas_token_store.h"
#include "core/identity/firebase_auth_service.h"
#include "core/notifications/active_nas_id.h"
#include "core/theme/platform_brightness.h"
#include "nas/fake_nas.h"
#include "support/fake_active_route.h"
#include "support/fake_firebase_auth.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "wiring/notifications_wiring.h"

#include <gtest/gtest.h>

namespace kestrova::testing {

// One screen of the notification centre in an offscreen window, signed in to
// the fake NAS "nas-1" (the active NAS) with the fake cloud as the account's
// cloud.
class NotificationsScreenFixture : public ::testing::Test {
protected:
    // Used both as the active NAS id and as the NAS whose tokens are stored, so the two always
    // match.
    static constexpr const char *nasId = "nas-1";

    NotificationsScreenFixture()
    {
        Container &c = screen.container;
        storage.installIn(c);
        c.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        c.override(platformBrightnessProvider, [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        // The route has an active profile and is online at the fake NAS's base URL, so NAS
        // requests reach the fake.
        c.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->goOnline(nas.baseUrl());
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        c.override(activeNasIdProvider, [](Container &) {
            return std::make_unique<ActiveNasId>([] { return QString::fromLatin1(nasId); });
        });
        c.override(firebaseAuthServiceProvider, [this](Container &) {
            return std::make_unique<FakeFirebaseAuth>(
                "uid-1", [this](const QString &uid) { return cloud.issueIdToken(uid.toStdString()); });
        });
        // The token source reads the Firebase service from the container on every call, so it uses
        // the fake auth set above.
        c.override(cloudApiClientProvider, [this](Container &container) {
            CloudApiClient::Options options;
            options.baseUrl = cloud.baseUrl();
            options.tokenSource = [&container] { return container.read(firebaseAuthServiceProvider).getIdToken(); };
            return std::make_unique<CloudApiClient>(container.read(clockProvider), std::move(options));
        });
        plugNotifications(c);
        const FakeNas::TokenPair tokens = nas.issueTokens();
        runTask(c.read(nasTokenStoreProvider).setActive(QString::fromLatin1(nasId)));
        runTask(c.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
    }

    bool load(const QString &qml, QSize size = {900, 700})
    {
        const bool ok = screen.loadText(qml, size);
        // A QML error does not stop the fixture. It is recorded as a test failure with the
        // screen's errors, and the result is returned for the caller to assert.
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }
    // Lets answers of the peers arrive and the screen catch up, until `condition` holds.
    template <class Condition>
    bool settleUntil(Condition condition)
    {
        return waitUntil([&] {
            screen.settle();
            return condition();
        });
    }
    QString text(const char *name) { return screen.find(name)->property("text").toString(); }
    // A name with no item gives false instead of dereferencing null.
    bool shown(const char *name)
    {
        QQuickItem *item = screen.find(name);
        return item && item->isVisible();
    }

    // Members are built in declaration order, so the fakes and storage exist before screen and its
    // container and are destroyed after them. The overrides above reach nas and cloud through
    // this.
    FakeNas nas;
    FakeCloud cloud;
    TestSecureStorage storage;
    QmlScreen screen;
};

} // namespace kestrova::testing
