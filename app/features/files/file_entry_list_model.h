#pragma once

#include "core/api/file_entry.h"
#include "core/theme/components/file_row_look.h"

#include <QAbstractListModel>
#include <QStringList>

#include <optional>

namespace kestrova {

// The rows of a folder listing for the list and grid views: each entry with
// whether it is selected, and what its row shows ready made (name, second
// line, type glyph and colour, picture kind, encryption), so that a row
// coming into view while scrolling only copies values. The look is worked
// out when a row is first read and kept until its entry changes. A change
// that keeps the order of ids updates the rows in place, so the views keep
// their position and delegates.
class FileEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        EntryRole = Qt::UserRole + 1,
        EntryIdRole,
        SelectedRole,
        NameRole,
        SubtitleRole,
        GlyphRole,
        KindColorRole,
        PreviewRole,
        EncryptedRole
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<FileEntry> entries, const QStringList &selection);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        FileEntry entry;
        bool selected = false;
        mutable std::optional<FileRowLook> look;

        const FileRowLook &lookOf() const;
    };

    QList<Row> _rows;
};

} // namespace kestrova
