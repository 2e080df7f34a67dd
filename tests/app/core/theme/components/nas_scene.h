#pragma once

#include "core/api/active_nas_token_store.h"
#include "core/api/active_route.h"
#include "core/theme/components/nas_picture.h"
#include "nas/fake_nas.h"
#include "qml_snippet.h"
#include "support/fake_active_route.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace kestrova::testing {

// Controls in an offscreen window whose active NAS ("nas-a") is the fake NAS
// on a LAN route, signed in, on virtual time.
class NasScene : public ::testing::Test {
protected:
    NasScene()
    {
        storage.installIn(screen.container);
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        screen.container.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<FakeActiveRoute>();
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        screen.container.read(activeRouteProvider);
        route->setHasActiveProfile(true);
        route->setActiveNasId(QStringLiteral("nas-a"));
        route->goOnline(nas.baseUrl());
        tokens = nas.issueTokens();
        runTask(screen.container.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
    }

    // A small PNG of one colour.
    static std::string png(QColor color, QSize size = {8, 8})
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    }

    static NasPicture::Status statusOf(const QQuickItem *image)
    {
        return NasPicture::Status(image->property("status").toInt());
    }
    // Lets the fetch and the decoding run until the control shows `status`.
    static bool reaches(const QQuickItem *image, NasPicture::Status status)
    {
        return waitUntil([&] { return statusOf(image) == status; });
    }

    FakeNas nas;
    TestSecureStorage storage;
    QmlScreen screen;
    FakeActiveRoute *route = nullptr;
    FakeNas::TokenPair tokens;
};

} // namespace kestrova::testing
