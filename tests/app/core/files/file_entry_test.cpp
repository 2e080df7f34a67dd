/*
 * Tests how FileEntry, FileListPage and FileVersion are read from JSON. It covers which missing or
 * loosely typed members fall back to defaults and which wrong types throw JsonDecodeError or
 * FileEntryFormatError. It also checks how sizes and times are converted, how copyWith keeps
 * unnamed fields, and the page rule of fifty.
 */
#include "core/api/file_entry.h"
#include "core/api/file_list_page.h"
#include "core/api/file_version.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kestrova {
namespace {

qint64 nowMicros()
{
    // Milliseconds times 1000, to compare with microsSinceEpoch; the tests allow five seconds of
    // drift.
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

TEST(FileEntryTest, AnObjectWithOnlyAnIdGivesTheDefaults)
{
    const FileEntry entry = FileEntry::fromJson(Json{{"id", "f1"}});
    EXPECT_EQ(entry.id, "f1");
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.type, EntryType::file);
    EXPECT_EQ(entry.sizeBytes, 0);
    EXPECT_EQ(entry.version, 1);
    EXPECT_EQ(entry.capabilities, FileCapabilities::allowAll);
    EXPECT_FALSE(entry.favourite);
    EXPECT_FALSE(entry.thumbReady());
    // A missing updated_at becomes the time of parsing.
    EXPECT_LT(std::abs(entry.updatedAt.microsSinceEpoch() - nowMicros()), 5'000'000);
}

TEST(FileEntryTest, ReadsEveryField)
{
    // size_bytes 10.9 is cut to 10, and e2ee_meta is base64 that reads as the bytes 1, 2, 3.
    const Json object = Json::parse(R"({"id": "f2", "name": "a.txt", "parent_id": "root", "is_dir": false,
        "size_bytes": 10.9, "updated_at": "1970-01-01T00:00:01Z", "mime_type": "text/plain", "version": 3,
        "drive_id": "d1", "index_state": "done", "capabilities": {"can_write": false},
        "checksum": "abc", "storage_kind": "e2ee", "e2ee_meta": "AQID", "favourite": true})");
    const FileEntry entry = FileEntry::fromJson(object);
    EXPECT_EQ(entry.parentId, "root");
    EXPECT_EQ(entry.sizeBytes, 10);
    EXPECT_EQ(entry.mimeType, "text/plain");
    EXPECT_EQ(entry.driveId, "d1");
    EXPECT_EQ(entry.indexState, "done");
    // Only can_write is given, as false; the other three capabilities stay true.
    EXPECT_EQ(entry.capabilities, (FileCapabilities{false, true, true, true}));
    EXPECT_TRUE(entry.thumbReady());
    EXPECT_TRUE(entry.encrypted());
    EXPECT_EQ(entry.e2eeMeta, QByteArray("\x01\x02\x03"));
    EXPECT_TRUE(entry.favourite);
    // The revision joins the version, the update time in microseconds and the size: 3, then 1 s
    // after the epoch as 1000000, then 10, giving "3-1000000-10".
    EXPECT_EQ(entry.cacheRevision(), "3-1000000-10");
}

TEST(FileEntryTest, OnlyTrueMakesAFolder)
{
    // false, null and a missing is_dir all give a file.
    for (const char *text : {R"({"id": "x", "is_dir": false})", R"({"id": "x", "is_dir": null})", R"({"id": "x"})"})
        EXPECT_EQ(FileEntry::fromJson(Json::parse(text)).type, EntryType::file) << text;
    EXPECT_EQ(FileEntry::fromJson(Json::parse(R"({"id": "x", "is_dir": true})")).type, EntryType::folder);
}

TEST(FileEntryTest, LenientMembersAcceptAnything)
{
    // A capabilities member that is not an object gives allowAll, and a favourite that is not a
    // boolean gives false.
    for (const char *text : {R"({"id": "x", "capabilities": {}})", R"({"id": "x", "capabilities": null})",
                             R"({"id": "x", "capabilities": 5, "favourite": "yes"})"}) {
        const FileEntry entry = FileEntry::fromJson(Json::parse(text));
        EXPECT_EQ(entry.capabilities, FileCapabilities::allowAll) << text;
        EXPECT_FALSE(entry.favourite) << text;
    }
}

TEST(FileEntryTest, RefusesObjectsThatCannotBeEntries)
{
    // A missing id, an empty id and a non-string id all raise the same error, whose source is the
    // compact dump of the object.
    for (const char *text : {R"({"name": "a"})", R"({"id": ""})", R"({"id": 5})"}) {
        try {
            FileEntry::fromJson(Json::parse(text));
            ADD_FAILURE() << text;
        } catch (const FileEntryFormatError &error) {
            EXPECT_STREQ(error.what(), "file entry is missing an id");
            EXPECT_EQ(error.source(), Json::parse(text).dump());
        }
    }
    EXPECT_THROW(FileEntry::fromJson(Json::parse(R"({"id": "x", "name": 5})")), JsonDecodeError);
    EXPECT_THROW(FileEntry::fromJson(Json::parse(R"({"id": "x", "size_bytes": "5"})")), JsonDecodeError);
    // Unreadable base64 in e2ee_meta is a format error, not a decode error.
    EXPECT_THROW(FileEntry::fromJson(Json::parse(R"({"id": "x", "e2ee_meta": "**"})")), FileEntryFormatError);
}

TEST(FileEntryTest, AnUnreadableTimeIsTheTimeOfParsing)
{
    const FileEntry entry = FileEntry::fromJson(Json::parse(R"({"id": "x", "updated_at": "yesterday"})"));
    EXPECT_LT(std::abs(entry.updatedAt.microsSinceEpoch() - nowMicros()), 5'000'000);
}

TEST(FileEntryTest, ACopyReplacesOnlyWhatIsGiven)
{
    const FileEntry entry = FileEntry::fromJson(Json::parse(
        R"({"id": "x", "name": "a", "parent_id": "p", "size_bytes": 7, "version": 4, "capabilities": {"can_share": false}})"));
    // The designated fields name what to replace and every other field is kept, so the copy equals
    // the original with only the name changed.
    const FileEntry renamed = entry.copyWith({.name = QStringLiteral("b")});
    EXPECT_EQ(renamed.name, "b");
    FileEntry expected = entry;
    expected.name = QStringLiteral("b");
    EXPECT_EQ(renamed, expected);
    const FileEntry moved = entry.copyWith({.id = QStringLiteral("tmp"), .parentId = QStringLiteral("q"), .favourite = true});
    EXPECT_EQ(moved.id, "tmp");
    EXPECT_EQ(moved.parentId, "q");
    EXPECT_TRUE(moved.favourite);
    EXPECT_EQ(moved.version, 4);
}

TEST(FileEntryTest, AFullPageMayHaveMore)
{
    QList<FileEntry> entries;
    // 49 entries make a short page; the fiftieth makes the page full, so more may follow.
    for (int i = 0; i < 49; ++i)
        entries.append(FileEntry::fromJson(Json{{"id", std::to_string(i)}}));
    EXPECT_FALSE(FileListPage::of(entries).hasMore);
    entries.append(FileEntry::fromJson(Json{{"id", "last"}}));
    EXPECT_TRUE(FileListPage::of(entries).hasMore);
}

TEST(FileEntryTest, ReadsVersions)
{
    const FileVersion version =
        FileVersion::fromJson(Json::parse(R"({"version_number": 2, "size_bytes": 3.7, "created_at": "1970-01-01T00:00:02Z"})"));
    EXPECT_EQ(version.versionNumber, 2);
    EXPECT_EQ(version.sizeBytes, 3);
    EXPECT_EQ(version.createdAt.microsSinceEpoch(), 2'000'000);
    EXPECT_EQ(FileVersion::fromJson(Json::object()).versionNumber, 0);
    // A fractional version_number is refused, unlike a fractional size.
    EXPECT_THROW(FileVersion::fromJson(Json::parse(R"({"version_number": 2.5})")), JsonDecodeError);
}

} // namespace
} // namespace kestrova
