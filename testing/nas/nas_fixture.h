/*
 * Builds, for each test, a Container whose clock, active route and sign-out action are replaced
 * with test versions, over secure storage kept in memory. The route is put online at the fake
 * NAS's base URL. The constructor installs the storage and registers the overrides. It then reads
 * the clock and route, so their factories run and set the raw pointers, and finally marks a
 * profile active. Tests call signIn to have the NAS issue tokens and save them in the token store.
 */
#pragma once

#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/sign_out_action.h"
#include "nas/fake_nas.h"
#include "support/fake_active_route.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova::testing {

// A container whose active NAS is the fake NAS on a LAN route, with virtual
// time, in-memory secure storage and a counted sign-out.
class NasFixture : public ::testing::Test {
protected:
    NasFixture()
    {
        storage.installIn(container);
        // The container owns what the factory makes; the raw pointer kept here is valid as long as
        // the container lives.
        container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        container.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<FakeActiveRoute>();
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        container.override(signOutActionProvider,
                           [this](Container &) { return std::make_unique<SignOutAction>([this] { ++signOuts; }); });
        // Reading runs the factories now, so `clock` and `route` are set before the route is used
        // below.
        container.read(clockProvider);
        container.read(activeRouteProvider);
        route->setHasActiveProfile(true);
        route->goOnline(nas.baseUrl());
    }

    HttpClient &dio() { return *container.read(dioProvider).client(); }
    RevocableTokenStore &tokenStore() { return container.read(tokenStoreProvider); }

    void signIn()
    {
        tokens = nas.issueTokens();
        runTask(tokenStore().save(tokens.access, tokens.refresh));
    }
    std::optional<QString> storedAccess() { return runTask(tokenStore().access()); }
    std::optional<QString> storedRefresh() { return runTask(tokenStore().refresh()); }

    template <class T>
    static void finish(const std::shared_ptr<TaskOutcome<T>> &outcome)
    {
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    }

    // Declared before `container`, so the fake NAS is destroyed after it.
    FakeNas nas;
    Container container;
    TestSecureStorage storage;
    VirtualClock *clock = nullptr;
    FakeActiveRoute *route = nullptr;
    int signOuts = 0;
    FakeNas::TokenPair tokens;
    LogCapture log;
};

} // namespace kestrova::testing
