// The listing's rows: the look each row gives ready made, and which changes
// reach the views as what.
#include "features/files/file_entry_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrova {
namespace {

using Role = FileEntryListModel::Role;

// Builds an entry with one fixed update time, so every subtitle ends with the same day. The parse
// result is dereferenced unchecked.
FileEntry entryOf(const char *id, const char *name, EntryType type, qint64 size, const char *mimeType = "")
{
    FileEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.name = QString::fromUtf8(name);
    entry.type = type;
    entry.sizeBytes = size;
    entry.mimeType = QString::fromLatin1(mimeType);
    entry.updatedAt = *Timestamp::parseIso8601(QStringLiteral("2026-06-01T09:00:00Z"));
    return entry;
}

// Sizes show in binary units with one decimal: 1536 bytes is 1.5 KB and 2048 is 2.0 KB. A folder's
// subtitle carries the day alone.
TEST(FileEntryListModelTest, EachRowGivesItsLookReadyMade)
{
    struct Case {
        FileEntry entry;
        const char *subtitle;
        const char *glyph;
        QRgb color;
        const char *preview;
        bool encrypted;
    };
    FileEntry photo = entryOf("p", "Beach.jpg", EntryType::file, 2048, "image/jpeg");
    photo.checksum = QStringLiteral("ab12");
    FileEntry clip = entryOf("c", "clip", EntryType::file, 1536, "video/mp4");
    clip.checksum = QStringLiteral("cd34");
    FileEntry sealed = photo;
    sealed.id = QStringLiteral("s");
    // The sealed entry is the photo with another id and e2ee storage. Its glyph and colour stay
    // the same, but the preview falls back to icon and it reports as encrypted.
    sealed.storageKind = QStringLiteral("e2ee");
    // Report.pdf has no mime type, yet it is expected to get the pdf glyph.
    const std::vector<Case> cases{
        {entryOf("f", "Invoices", EntryType::folder, 0), "2026-06-01", "folder", 0xFFD97706, "icon", false},
        {entryOf("r", "Report.pdf", EntryType::file, 1536), "1.5 KB · 2026-06-01", "picture_as_pdf", 0xFFDC2626, "icon",
         false},
        {photo, "2.0 KB · 2026-06-01", "image", 0xFF16A34A, "image", false},
        {clip, "1.5 KB · 2026-06-01", "play_circle_fill", 0xFF9333EA, "video", false},
        {sealed, "2.0 KB · 2026-06-01", "image", 0xFF16A34A, "icon", true},
    };
    FileEntryListModel model;
    QList<FileEntry> entries;
    for (const Case &c : cases)
        entries << c.entry;
    // The second argument is the set of selected ids, which is empty here.
    model.setRows(entries, {});
    ASSERT_EQ(model.rowCount(), int(cases.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const Case &c = cases[size_t(row)];
        const QModelIndex at = model.index(row);
        const std::string what = c.entry.name.toStdString();
        EXPECT_EQ(model.data(at, Role::NameRole).toString(), c.entry.name) << what;
        EXPECT_EQ(model.data(at, Role::SubtitleRole).toString(), QString::fromUtf8(c.subtitle)) << what;
        EXPECT_EQ(model.data(at, Role::GlyphRole).toString(), QLatin1String(c.glyph)) << what;
        EXPECT_EQ(model.data(at, Role::KindColorRole).value<QColor>(), QColor::fromRgba(c.color)) << what;
        EXPECT_EQ(model.data(at, Role::PreviewRole).toString(), QLatin1String(c.preview)) << what;
        EXPECT_EQ(model.data(at, Role::EncryptedRole).toBool(), c.encrypted) << what;
    }
    // Role names are matched by value, so the numbers behind the roles do not matter.
    const QHash<int, QByteArray> names = model.roleNames();
    for (const char *name : {"entry", "entryId", "selected", "name", "subtitle", "glyph", "kindColor", "previewKind",
                             "encrypted"})
        EXPECT_TRUE(names.values().contains(QByteArray(name))) << name;
}

TEST(FileEntryListModelTest, ASelectionChangeUpdatesOnlyTheSelectedRoleAndAChangedEntryItsWholeRow)
{
    FileEntryListModel model;
    const FileEntry notes = entryOf("n", "notes.txt", EntryType::file, 5);
    const FileEntry docs = entryOf("d", "Docs", EntryType::folder, 0);
    // Docs comes first, so the 5-byte file sits at row 1 and shows as 5 B.
    model.setRows({docs, notes}, {});
    EXPECT_EQ(model.data(model.index(1), Role::SubtitleRole).toString(), QStringLiteral("5 B · 2026-06-01"));

    // The spies start after the first fill, so only the later changes are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The same ids in the same order, with only the selection changed, give one dataChanged for
    // row 1 carrying SelectedRole alone.
    model.setRows({docs, notes}, {QStringLiteral("n")});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{Role::SelectedRole});
    EXPECT_TRUE(model.data(model.index(1), Role::SelectedRole).toBool());

    // The same entry grown: every role of its row, and the new look.
    FileEntry grown = notes;
    grown.sizeBytes = 2048;
    model.setRows({docs, grown}, {QStringLiteral("n")});
    ASSERT_EQ(changed.size(), 2);
    // An empty role list in dataChanged means every role of the row, which the grown size needs
    // for its new subtitle.
    EXPECT_TRUE(changed.at(1).at(2).value<QList<int>>().isEmpty());
    EXPECT_EQ(model.data(model.index(1), Role::SubtitleRole).toString(), QStringLiteral("2.0 KB · 2026-06-01"));

    // A different order of the same ids resets the model instead of sending dataChanged.
    model.setRows({grown, docs}, {});
    EXPECT_EQ(reset.size(), 1) << "another order of ids";
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.data(model.index(0), Role::SubtitleRole).toString(), QStringLiteral("2.0 KB · 2026-06-01"));
}

} // namespace
} // namespace kestrova
