/*
 * Checks the pure rules that classify a file entry for opening, taking its declared type over its
 * name. A desktop MIME type is given only when name and type agree, and a wildcard external type
 * is used where only the name is known. The fixed tables of desktop-openable types, link-refusing
 * apps and registered local types are pinned by size and sample.
 */
#include "core/api/file_entry.h"
#include "features/open/desktop_mime.h"
#include "features/open/local_open_types.h"
#include "features/open/open_kind.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds an entry with a fixed id; the empty default MIME type leaves the name to decide.
FileEntry entryNamed(const QString &name, const QString &mime = {}, EntryType type = EntryType::file)
{
    FileEntry entry;
    entry.id = QStringLiteral("id");
    entry.name = name;
    entry.mimeType = mime;
    entry.type = type;
    return entry;
}

TEST(OpenTargetsTest, TheTypeWinsOverTheNameAndDesktopTypesNeedBothToAgree)
{
    struct Case {
        const char *name;
        const char *mime;
        EntryType type;
        OpenKind kind;
        std::optional<QString> desktopMime;
        const char *externalMime;
    };
    const Case cases[] = {
        {"Report.pdf", "", EntryType::folder, OpenKind::none, std::nullopt, "*/*"},
        {"SCAN.PDF", "", EntryType::file, OpenKind::pdf, "application/pdf", "application/pdf"},
        {"photo.pdf", "image/png", EntryType::file, OpenKind::image, std::nullopt, "image/png"},
        {"clip.mp4", "image/png", EntryType::file, OpenKind::image, std::nullopt, "image/png"},
        {"holiday.jpg", "", EntryType::file, OpenKind::image, std::nullopt, "image/*"},
        {"Film.MKV", "video/x-matroska", EntryType::file, OpenKind::video, "video/x-matroska", "video/x-matroska"},
        {"song.mp3", "video/mp4", EntryType::file, OpenKind::video, std::nullopt, "video/mp4"},
        {"song.mp3", "application/octet-stream", EntryType::file, OpenKind::audio, "audio/mpeg", "audio/*"},
        {"old.wmv", "", EntryType::file, OpenKind::video, "video/x-ms-wmv", "video/*"},
        {"ends-with-dot.", "", EntryType::file, OpenKind::none, std::nullopt, "*/*"},
        {"README", "", EntryType::file, OpenKind::none, std::nullopt, "*/*"},
        {"notes.txt", "text/plain", EntryType::file, OpenKind::none, std::nullopt, "text/plain"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.name) + " " + each.mime);
        const FileEntry entry = entryNamed(QString::fromUtf8(each.name), QString::fromUtf8(each.mime), each.type);
        EXPECT_EQ(openKindFor(entry), each.kind);
        EXPECT_EQ(desktopMimeFor(entry), each.desktopMime);
        EXPECT_EQ(externalMimeFor(entry), QString::fromUtf8(each.externalMime));
    }
}

TEST(OpenTargetsTest, TheTablesHoldWhatTheDesktopMayOpen)
{
    // The counts are exact, so adding or removing a table entry must update them.
    EXPECT_EQ(desktopOpenableMimes().size(), 17);
    EXPECT_TRUE(desktopOpenableMimes().contains("video/mpeg"));
    EXPECT_FALSE(desktopOpenableMimes().contains("image/jpeg"));
    EXPECT_EQ(webLinkRefusingApps(), QSet<QString>{"com.apple.Music"});

    const QList<LocalOpenType> registered = registeredOpenTypesFor();
    EXPECT_EQ(registered.size(), 23);
    EXPECT_FALSE(localOpenTypeOf(registered, "pdf"));
    EXPECT_EQ(registered.first().extension, "avif");
}

} // namespace
} // namespace kestrova
