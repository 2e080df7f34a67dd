/*
 * Checks how a file entry preview chooses between a fetched picture and a type icon, and which
 * requests it sends to the fake NAS. The fixture loads a list preview and a grid preview side by
 * side, and show assigns an entry to one of them and settles. Both previews use the same part
 * names, so pictureIn and iconIn pick the part inside the preview asked for. The NAS records each
 * request path, requestsFor counts them per id and endpoint, and runOut gives chained fallbacks
 * time to finish before request counts are checked.
 */
#include "nas_scene.h"

#include "core/api/file_entry.h"

#include <algorithm>

namespace kestrova {
namespace {

using testing::scene;
using testing::waitUntil;
using Status = NasPicture::Status;

// The non-empty default checksum matters: a photo with an empty checksum gets no thumbnail
// request. Version 3 leaves room for a later revision.
FileEntry fileEntry(const char *id, const char *name, const char *mimeType = "", const char *checksum = "sum")
{
    FileEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.name = QString::fromUtf8(name);
    entry.mimeType = QString::fromLatin1(mimeType);
    entry.checksum = QString::fromLatin1(checksum);
    entry.version = 3;
    entry.sizeBytes = 1024;
    entry.updatedAt = Timestamp::fromSecondsSinceEpoch(1'700'000'000);
    return entry;
}

class FilePreviewTest : public testing::NasScene {
protected:
    void SetUp() override
    {
        // The list preview has no explicit size; its picture comes out 40 by 40. The grid preview
        // is fixed at 120 by 100.
        ASSERT_TRUE(screen.loadText(scene(R"(
Row {
    FileEntryPreview { objectName: "list"; variant: "list" }
    FileEntryPreview { objectName: "grid"; variant: "grid"; width: 120; height: 100 }
})")));
    }

    void show(const char *preview, const FileEntry &entry)
    {
        screen.find(preview)->setProperty("entry", QVariant::fromValue(entry));
        screen.settle();
    }
    QQuickItem *pictureIn(const char *preview)
    {
        // Returns null when the preview shows no picture.
        for (QQuickItem *image : screen.findAll(QStringLiteral("file-preview-image")))
            if (screen.find(preview)->isAncestorOf(image))
                return image;
        return nullptr;
    }
    QQuickItem *iconIn(const char *preview)
    {
        // Hidden icons are skipped, so a preview that shows a picture yields null.
        for (QQuickItem *icon : screen.findAll(QStringLiteral("file-preview-icon")))
            if (icon->isVisible() && screen.find(preview)->isAncestorOf(icon))
                return icon;
        return nullptr;
    }
    QString glyphOf(QQuickItem *icon)
    {
        return icon->findChild<QQuickItem *>(QStringLiteral("file-type-glyph"))->property("glyph").toString();
    }
    // Lets fetches, failures and the steps they cause run their course.
    void runOut()
    {
        // The predicate is never true, so each round waits its full 100 ms. That makes about 500
        // ms in total, with a settle after each wait.
        for (int round = 0; round < 5; ++round) {
            waitUntil([] { return false; }, std::chrono::milliseconds(100));
            screen.settle();
        }
    }
    std::size_t requestsFor(const std::string &id, const char *what)
    {
        return nas.seen("/api/v1/files/" + id + "/" + what).size();
    }
};

TEST_F(FilePreviewTest, APhotoAsksForTheThumbnailOfItsVariantsSize)
{
    nas.putThumbnail("photo", png(Qt::red));
    show("list", fileEntry("photo", "Lake.jpg", "image/jpeg"));
    show("grid", fileEntry("photo", "Lake.jpg", "image/jpeg"));
    ASSERT_TRUE(reaches(pictureIn("list"), Status::Ready));
    ASSERT_TRUE(reaches(pictureIn("grid"), Status::Ready));

    std::vector<std::string> sizes;
    for (const auto &request : nas.seen("/api/v1/files/photo/thumbnail"))
        sizes.push_back(request.params.find("size")->second);
    // The two pictures ask at the same time, in either order.
    std::sort(sizes.begin(), sizes.end());
    // The list variant asks for size 200 and the grid for 400.
    EXPECT_EQ(sizes, (std::vector<std::string>{"200", "400"}));
    // A successful thumbnail means the whole file is never fetched.
    EXPECT_EQ(requestsFor("photo", "content"), 0u);
    EXPECT_EQ(pictureIn("list")->size(), QSizeF(40, 40));
    EXPECT_EQ(pictureIn("grid")->size(), QSizeF(120, 100));
}

TEST_F(FilePreviewTest, AFailedThumbnailFallsBackToTheWholeFileThenToTheIcon)
{
    nas.putContent("shot", png(Qt::blue));
    show("list", fileEntry("shot", "IMG.JPG")); // no MIME type: the extension counts, in any case
    // The content request comes only after the single thumbnail request has failed.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("shot", "content") == 1; }));
    ASSERT_TRUE(reaches(pictureIn("list"), Status::Ready));
    EXPECT_EQ(pictureIn("list")->property("path").toString(), QStringLiteral("/api/v1/files/shot/content"));
    EXPECT_EQ(requestsFor("shot", "thumbnail"), 1u);

    // Neither a thumbnail nor readable content: the green image icon, and no more requests.
    show("grid", fileEntry("broken", "Broken.png", "image/png"));
    ASSERT_TRUE(waitUntil([&] { return iconIn("grid") != nullptr; }));
    EXPECT_EQ(glyphOf(iconIn("grid")), QStringLiteral("image"));
    EXPECT_EQ(pictureIn("grid"), nullptr);
    runOut();
    // Each fallback step is tried once, with no retries after the icon shows.
    EXPECT_EQ(requestsFor("broken", "thumbnail"), 1u);
    EXPECT_EQ(requestsFor("broken", "content"), 1u);

    // A new revision of the same file stays where it got to; another file starts again.
    FileEntry revised = fileEntry("broken", "Broken.png", "image/png");
    // Same id with only the version raised.
    revised.version = 4;
    show("grid", revised);
    runOut();
    EXPECT_NE(iconIn("grid"), nullptr);
    EXPECT_EQ(requestsFor("broken", "thumbnail"), 1u);
    nas.putThumbnail("next", png(Qt::green));
    show("grid", fileEntry("next", "Next.png", "image/png"));
    ASSERT_TRUE(reaches(pictureIn("grid"), Status::Ready));
    EXPECT_EQ(iconIn("grid"), nullptr);
}

TEST_F(FilePreviewTest, AVideoShowsItsThumbnailOrAtOnceItsIcon)
{
    nas.putThumbnail("clip", png(Qt::red));
    show("list", fileEntry("clip", "clip.mp4", "video/mp4"));
    // The thumbnail arrives, so no icon remains once the fetches have run out.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("clip", "thumbnail") == 1; }));
    runOut();
    EXPECT_EQ(iconIn("list"), nullptr);

    show("grid", fileEntry("gone", "gone.mkv", "video/x-matroska"));
    ASSERT_TRUE(waitUntil([&] { return iconIn("grid") != nullptr; }));
    EXPECT_EQ(glyphOf(iconIn("grid")), QStringLiteral("play_circle_fill"));
    runOut();
    EXPECT_EQ(requestsFor("gone", "content"), 0u) << "videos have no content step";
}

TEST_F(FilePreviewTest, EntriesWithoutAThumbnailShowTheirIconWithoutAsking)
{
    struct Case {
        const char *what;
        FileEntry entry;
        const char *glyph;
        bool lock;
    };
    FileEntry folder = fileEntry("f", "Holiday.jpg");
    folder.type = EntryType::folder;
    FileEntry sealed = fileEntry("s", "Secret.jpg", "image/jpeg");
    sealed.storageKind = QStringLiteral("e2ee");
    const std::vector<Case> cases{
        {"folder", folder, "folder", false},
        {"encrypted photo", sealed, "image", true},
        {"photo without checksum", fileEntry("n", "New.jpg", "image/jpeg", ""), "image", false},
        {"video known by its name only", fileEntry("v", "clip.mp4"), "play_circle_fill", false},
        {"document", fileEntry("d", "Report.pdf", "application/pdf"), "picture_as_pdf", false},
    };
    for (const Case &c : cases) {
        for (const char *variant : {"list", "grid"}) {
            show(variant, c.entry);
            QQuickItem *icon = iconIn(variant);
            ASSERT_NE(icon, nullptr) << c.what << " " << variant;
            EXPECT_EQ(glyphOf(icon), QLatin1String(c.glyph)) << c.what;
            EXPECT_EQ(icon->findChild<QQuickItem *>(QStringLiteral("file-type-lock"))->isVisible(), c.lock) << c.what;
            // The icon sits centred in the preview whatever the preview's size.
            EXPECT_EQ(testing::QmlScreen::sceneRect(icon).center(), testing::QmlScreen::sceneRect(screen.find(variant)).center()) << c.what << " " << variant;
        }
    }
    runOut();
    EXPECT_TRUE(nas.seen().empty());
}

TEST_F(FilePreviewTest, IdsGoIntoThePathAsOneEncodedSegment)
{
    nas.putThumbnail("a b?c#d", png(Qt::red));
    show("list", fileEntry("a b?c#d", "Odd.png", "image/png"));
    ASSERT_TRUE(reaches(pictureIn("list"), Status::Ready));
    // The space, ? and # are percent-encoded, so they stay inside the id segment.
    EXPECT_EQ(pictureIn("list")->property("path").toString(),
              QStringLiteral("/api/v1/files/a%20b%3Fc%23d/thumbnail?size=200"));

    // An id that would reach another endpoint is never sent.
    show("grid", fileEntry("../../auth/refresh", "Escape.png", "image/png"));
    ASSERT_TRUE(waitUntil([&] { return iconIn("grid") != nullptr; }));
    runOut();
    // The single request is the earlier thumbnail for the odd id.
    EXPECT_EQ(nas.seen().size(), 1u);
}

} // namespace
} // namespace kestrova
