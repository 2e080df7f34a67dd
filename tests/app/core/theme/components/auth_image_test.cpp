/*
 * Drives the AuthImage QML control and its AuthImageCache through a NasScene fixture. The fixture
 * has a fake NAS, a route that can switch the active NAS or go offline, and a virtual clock. The
 * tests cover the bearer header with a single token renewal, one shared fetch for controls of the
 * same key, and keys built from NAS id, path and revision. They also cover 128-entry
 * least-recently-shown eviction, purging on sign-out or when a NAS is forgotten, failures with
 * placeholders, a silence limit between 59 and 61 seconds, and NasPicture placement. Results are
 * read from requests seen by the fake NAS, NasPicture status and pixels grabbed from the window.
 */
#include "nas_scene.h"

#include "core/api/active_nas_dio.h"
#include "core/connection/nas_purge_generations.h"
#include "core/theme/components/auth_image_cache.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::scene;
using testing::VirtualClock;
using testing::waitUntil;
using Status = NasPicture::Status;

// The path given to controls carries a size query, while requests are counted by route without the
// query, hence the second constant.
const QString thumbnail = QStringLiteral("/api/v1/files/p1/thumbnail?size=200");
const std::string thumbnailRoute = "/api/v1/files/p1/thumbnail";

class AuthImageTest : public testing::NasScene {
protected:
    AuthImageCache &cache() { return screen.container.read(authImageCacheProvider); }
    // The container's clock is cast to VirtualClock so tests can advance time by hand.
    VirtualClock &clock() { return static_cast<VirtualClock &>(screen.container.read(clockProvider)); }

    // The colour the window shows at the middle of `item`.
    QColor shownAt(const QQuickItem *item)
    {
        // Maps the item's centre into scene coordinates because grabWindow returns the whole
        // window.
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return screen.window().grabWindow().pixelColor(middle.toPoint());
    }
    bool showsPlaceholder(const QQuickItem *image)
    {
        auto *placeholder = image->findChild<QQuickItem *>(QStringLiteral("auth-image-placeholder"));
        // Counts as shown only if the child exists and is active; a missing child reads as not
        // shown.
        return placeholder && placeholder->property("active").toBool();
    }
    bool showsSkeleton(const QQuickItem *image)
    {
        auto *skeleton = image->findChild<QQuickItem *>(QStringLiteral("auth-image-loading"));
        return skeleton && skeleton->property("active").toBool();
    }
};

TEST_F(AuthImageTest, SendsTheBearerTokenAndRenewsAnExpiredOneOnce)
{
    nas.putThumbnail("p1", png(Qt::red));
    // Tokens already issued are expired, so the first request is refused and must lead to exactly
    // one refresh.
    nas.expireAccessTokens();
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AuthImage { objectName: "image"; width: 40; height: 40 } })")));
    QQuickItem *image = screen.find("image");
    image->setProperty("path", thumbnail);
    ASSERT_TRUE(reaches(image, Status::Ready));

    const auto seen = nas.seen(thumbnailRoute);
    ASSERT_EQ(seen.size(), 2u) << "refused once, then sent again";
    // The first request carries the original access token, while the resent one must carry a
    // different, renewed token.
    EXPECT_EQ(seen[0].header("authorization"), "Bearer " + tokens.access.toStdString());
    ASSERT_TRUE(seen[1].header("authorization"));
    EXPECT_NE(seen[1].header("authorization"), seen[0].header("authorization"));
    EXPECT_EQ(nas.refreshCalls(), 1);
    // The size query from the path reaches the NAS unchanged.
    EXPECT_EQ(seen[1].params.find("size")->second, "200");
    screen.settle();
    EXPECT_EQ(shownAt(image), QColor(Qt::red));
}

TEST_F(AuthImageTest, ControlsOfOnePictureShareOneFetchAndAHeldPictureShowsWithoutLoading)
{
    // The one scripted reply is held back so both controls are still loading when their state is
    // checked.
    nas.answerNext("GET", thumbnailRoute, FakeReply{200, png(Qt::blue), "image/png"});
    nas.holdScriptedReplies();
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AuthImage { objectName: "first"; width: 40; height: 40 }
    AuthImage { objectName: "second"; width: 40; height: 40 }
    AuthImage { objectName: "later"; width: 40; height: 40 }
})")));
    for (const char *name : {"first", "second"})
        screen.find(name)->setProperty("path", thumbnail);
    // Only one request is held although two controls asked for the same key, showing they share a
    // fetch.
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));
    screen.settle();
    for (const char *name : {"first", "second"}) {
        EXPECT_EQ(statusOf(screen.find(name)), Status::Loading) << name;
        EXPECT_TRUE(showsSkeleton(screen.find(name))) << name;
    }

    nas.releaseScriptedReplies();
    ASSERT_TRUE(reaches(screen.find("first"), Status::Ready));
    ASSERT_TRUE(reaches(screen.find("second"), Status::Ready));
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), 1u);

    QQuickItem *later = screen.find("later");
    auto *picture = later->findChild<NasPicture *>(QStringLiteral("auth-image-picture"));
    std::vector<Status> statuses;
    // Records every status change of the third control's picture, so even a brief pass through
    // Loading would be caught.
    QObject::connect(picture, &NasPicture::statusChanged, [&] { statuses.push_back(picture->status()); });
    later->setProperty("path", thumbnail);
    ASSERT_TRUE(reaches(later, Status::Ready));
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Status::Loading), 0) << "no skeleton for a held picture";
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), 1u);
}

TEST_F(AuthImageTest, KeysNameTheNasThePathAndTheRevision)
{
    nas.putThumbnail("p1", png(Qt::red));
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AuthImage { objectName: "active"; width: 20; height: 20 }
    AuthImage { objectName: "revised"; width: 20; height: 20; revision: "2-1700000000000000-10" }
    AuthImage { objectName: "nas x"; width: 20; height: 20; nasId: "nas-x" }
    AuthImage { objectName: "nas y"; width: 20; height: 20; nasId: "nas-y" }
    AuthImage { objectName: "nas a"; width: 20; height: 20; nasId: "nas-a" }
})")));
    // Each of the first four controls differs from every earlier one in NAS id or revision and
    // costs a fetch. "nas a" names the same key the active control already loaded, so it costs
    // none.
    int expectedFetches = 0;
    for (const auto &[name, fetches] : std::vector<std::pair<const char *, int>>{
             {"active", 1}, {"revised", 1}, {"nas x", 1}, {"nas y", 1}, {"nas a", 0}}) {
        QQuickItem *image = screen.find(name);
        image->setProperty("path", thumbnail);
        ASSERT_TRUE(reaches(image, Status::Ready)) << name;
        expectedFetches += fetches;
        EXPECT_EQ(nas.seen(thumbnailRoute).size(), std::size_t(expectedFetches)) << name;
    }
    EXPECT_TRUE(cache().peek({QStringLiteral("nas-a"), thumbnail, {}}));
    // The cache key joins NAS id and path with "|" and appends "#r" followed by the revision.
    EXPECT_EQ(AuthImageKey({QStringLiteral("nas-a"), thumbnail, QStringLiteral("7")}).cacheKey(),
              QStringLiteral("nas-a|/api/v1/files/p1/thumbnail?size=200#r7"));
}

TEST_F(AuthImageTest, TwoNasesNeverShareAPictureOfTheSamePath)
{
    // A second fake NAS with its own base URL, answering green where the first answers red.
    FakeNas other;
    nas.answerNext("GET", thumbnailRoute, FakeReply{200, png(Qt::red), "image/png"});
    other.answerNext("GET", thumbnailRoute, FakeReply{200, png(Qt::green), "image/png"});
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AuthImage { objectName: "image"; width: 40; height: 40 } })")));
    QQuickItem *image = screen.find("image");
    image->setProperty("path", thumbnail);
    ASSERT_TRUE(reaches(image, Status::Ready));
    screen.settle();
    EXPECT_EQ(shownAt(image), QColor(Qt::red));

    // Another NAS becomes the active one: its client is new and the picture is its own.
    route->setActiveNasId(QStringLiteral("nas-b"));
    // Switching the active NAS and its URL makes the same path load from the other NAS under a
    // different key.
    route->goOnline(other.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return other.seen(thumbnailRoute).size() == 1; }));
    ASSERT_TRUE(reaches(image, Status::Ready));
    screen.settle();
    EXPECT_EQ(shownAt(image), QColor(Qt::green));

    route->setActiveNasId(QStringLiteral("nas-a"));
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(reaches(image, Status::Ready));
    screen.settle();
    EXPECT_EQ(shownAt(image), QColor(Qt::red));
    // Back on nas-a, the red picture comes from the cache with no new request.
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), 1u) << "held from before";
    EXPECT_EQ(other.seen(thumbnailRoute).size(), 1u);
}

TEST_F(AuthImageTest, KeepsTheLast128PicturesAndDropsTheLeastRecentlyShown)
{
    const std::string picture = png(Qt::yellow);
    // Keys differ only in path, all on nas-a with no revision.
    const auto keyOf = [](int i) {
        return AuthImageKey{QStringLiteral("nas-a"), QStringLiteral("/api/v1/files/p%1/thumbnail").arg(i), {}};
    };
    const auto load = [&](int i) {
        nas.putThumbnail("p" + std::to_string(i), picture);
        // Goes straight to the cache with the current client, bypassing QML controls.
        return cache().load(screen.container.read(dioProvider).client(), keyOf(i));
    };
    // Awaits the shared result, so a held key returns at once and an evicted key is fetched again.
    const auto show = [&](int i) { return runTask(awaitShared(load(i))); };
    std::vector<std::shared_ptr<SharedResult<QByteArray>>> first;
    // Fills the cache to its capacity of 128 entries, all loading at once.
    for (int i = 0; i < AuthImageCache::capacity; ++i)
        first.push_back(load(i));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(first.begin(), first.end(), [](auto &r) { return r->isDone(); }); }));
    for (const auto &result : first)
        ASSERT_EQ(result->get().toStdString(), picture);
    EXPECT_EQ(cache().size(), 128);
    // Shown in order: the first is now the least recently shown.
    for (int i = 0; i < AuthImageCache::capacity; ++i)
        ASSERT_TRUE(cache().peek(keyOf(i)));

    // Peeking counts as showing. After the loop key 0 was least recent; this peek makes it most
    // recent, leaving key 1 as the least recent.
    ASSERT_TRUE(cache().peek(keyOf(0))) << "shown again: now the most recent";
    // A 129th key evicts exactly one entry, which is key 1.
    show(128);
    EXPECT_EQ(cache().size(), 128);
    EXPECT_TRUE(cache().peek(keyOf(0)));
    EXPECT_FALSE(cache().peek(keyOf(1)));
    EXPECT_TRUE(cache().peek(keyOf(2)));

    show(1);
    // Key 1 was evicted, so it is fetched a second time; key 0 stayed held and was fetched only
    // once.
    EXPECT_EQ(nas.seen("/api/v1/files/p1/thumbnail").size(), 2u);
    EXPECT_EQ(nas.seen("/api/v1/files/p0/thumbnail").size(), 1u);
}

TEST_F(AuthImageTest, SignOutAndForgettingTheNasDropHeldAndArrivingPictures)
{
    nas.putThumbnail("p1", png(Qt::red));
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AuthImage { objectName: "before"; width: 20; height: 20 }
    AuthImage { objectName: "after"; width: 20; height: 20 }
    AuthImage { objectName: "forgotten"; width: 20; height: 20 }
})")));
    auto &purges = screen.container.read(nasPurgeGenerationsProvider);
    const AuthImageKey key{QStringLiteral("nas-a"), thumbnail, {}};
    screen.find("before")->setProperty("path", thumbnail);
    ASSERT_TRUE(reaches(screen.find("before"), Status::Ready));

    // Sign-out empties the whole cache, so the next control fetches again.
    purges.signOut();
    EXPECT_FALSE(cache().peek(key));
    EXPECT_EQ(cache().size(), 0);
    screen.find("after")->setProperty("path", thumbnail);
    ASSERT_TRUE(reaches(screen.find("after"), Status::Ready));
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), 2u);

    // A picture that arrives after its NAS was forgotten is neither shown nor kept.
    purges.forget(QStringLiteral("nas-a"));
    nas.answerNext("GET", thumbnailRoute, FakeReply{200, png(Qt::red), "image/png"});
    nas.holdScriptedReplies();
    screen.find("forgotten")->setProperty("path", thumbnail);
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));
    // This forget comes while the request is in flight, so the reply arrives after a purge of its
    // NAS.
    purges.forget(QStringLiteral("nas-a"));
    nas.releaseScriptedReplies();
    ASSERT_TRUE(reaches(screen.find("forgotten"), Status::Failed));
    EXPECT_FALSE(cache().peek(key));
}

TEST_F(AuthImageTest, AFailedPictureShowsThePlaceholderAndIsTriedAgain)
{
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AuthImage { objectName: "image" }
    AuthImage {
        objectName: "custom"
        width: 60
        height: 60
        placeholder: Component { Rectangle { objectName: "custom-placeholder"; width: 10; height: 10 } }
    }
})")));
    struct Failure {
        const char *name;
        FakeReply reply;
    };
    // Three ways a fetch can go wrong: a server error, an empty body, and bytes that do not decode
    // as an image.
    const std::vector<Failure> failures{
        {"server error", FakeReply{500, "{}"}},
        {"empty answer", FakeReply{200, "", "image/png"}},
        {"not a picture", FakeReply{200, "<html>", "text/html"}},
    };
    QQuickItem *image = screen.find("image");
    const auto showAgain = [&] {
        // Clearing the path first makes setting the same path again start a new load.
        image->setProperty("path", QString());
        image->setProperty("path", thumbnail);
    };
    for (const Failure &failure : failures) {
        nas.answerNext("GET", thumbnailRoute, failure.reply);
        showAgain();
        ASSERT_TRUE(reaches(image, Status::Failed)) << failure.name;
        screen.settle();
        EXPECT_TRUE(showsPlaceholder(image)) << failure.name;
        // Unsized, it takes the size of the default placeholder: the green image icon.
        EXPECT_EQ(image->size(), QSizeF(40, 40)) << failure.name;
        EXPECT_EQ(screen.find("file-type-glyph")->property("glyph").toString(), QStringLiteral("image"));
    }
    // Failed loads are not kept and were fetched each time; bytes that are no
    // picture are kept like any answer and show the placeholder again.
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), failures.size());
    showAgain();
    ASSERT_TRUE(reaches(image, Status::Failed));
    EXPECT_EQ(nas.seen(thumbnailRoute).size(), failures.size());

    // A new path avoids the held html answer for p1.
    nas.putThumbnail("p2", png(Qt::red, {30, 20}));
    image->setProperty("path", QStringLiteral("/api/v1/files/p2/thumbnail?size=200"));
    ASSERT_TRUE(reaches(image, Status::Ready));
    EXPECT_EQ(image->size(), QSizeF(30, 20)) << "unsized, it takes the picture's size";

    // Offline with a NAS chosen: refused before any request.
    route->goOffline();
    QQuickItem *custom = screen.find("custom");
    custom->setProperty("path", QStringLiteral("/api/v1/files/p3/thumbnail?size=200"));
    ASSERT_TRUE(reaches(custom, Status::Failed));
    screen.settle();
    QQuickItem *placeholder = screen.find("custom-placeholder");
    ASSERT_TRUE(placeholder);
    // The smaller custom placeholder is centred in its 60 by 60 control.
    EXPECT_EQ(testing::QmlScreen::sceneRect(placeholder).center(), testing::QmlScreen::sceneRect(custom).center());
    EXPECT_TRUE(nas.seen("/api/v1/files/p3/thumbnail").empty());
}

TEST_F(AuthImageTest, ADownloadMayStaySilentForAMinuteBeforeItFails)
{
    nas.answerNext("GET", thumbnailRoute, FakeReply{200, png(Qt::red), "image/png"});
    nas.holdScriptedReplies();
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AuthImage { objectName: "image"; width: 40; height: 40 } })")));
    QQuickItem *image = screen.find("image");
    image->setProperty("path", thumbnail);
    // The reply is held so the download stays silent while the virtual clock advances.
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));

    // After 59 seconds of silence the image is still loading; two more seconds, 61 in total, pass
    // the limit and it fails.
    clock().advance(59s);
    EXPECT_EQ(statusOf(image), Status::Loading);
    clock().advance(2s);
    ASSERT_TRUE(reaches(image, Status::Failed));
    nas.releaseScriptedReplies();
}

TEST(NasPictureTest, CoverCropsTheMiddleAndContainLeavesBands)
{
    const QRectF box(0, 0, 50, 50);
    // Cover fills the 50 by 50 box from a 200 by 100 picture by taking the middle 100 by 100
    // square, x from 50 to 150, as the source.
    const auto cover = NasPicture::place({200, 100}, box, NasPicture::Fit::Cover);
    EXPECT_EQ(cover.target, box);
    EXPECT_EQ(cover.source, QRectF(50, 0, 100, 100));
    // Contain scales by 50 / 200 = 0.25 to 50 by 25, centred with (50 - 25) / 2 = 12.5 of band
    // above and below, and uses the whole source.
    const auto contain = NasPicture::place({200, 100}, box, NasPicture::Fit::Contain);
    EXPECT_EQ(contain.target, QRectF(0, 12.5, 50, 25));
    EXPECT_EQ(contain.source, QRectF(0, 0, 200, 100));
}

} // namespace
} // namespace kestrova
