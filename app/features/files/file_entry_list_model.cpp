/*
 * Keeps the rows behind the file views and turns each setRows call into the smallest model signal
 * it can. A full reset is used when the ids or their order differ; otherwise one dataChanged is
 * sent per row that changed. A row's look is computed lazily in lookOf and cached in the mutable
 * optional, which is kept across selection-only changes.
 */
#include "features/files/file_entry_list_model.h"

namespace kestrova {

void FileEntryListModel::setRows(QList<FileEntry> entries, const QStringList &selection)
{
    QList<Row> next;
    next.reserve(entries.size());
    for (FileEntry &entry : entries) {
        // Selection is matched by id, so an id in the selection that no entry carries selects
        // nothing.
        const bool selected = selection.contains(entry.id);
        next.append(Row{std::move(entry), selected, std::nullopt});
    }
    // The ids must be equal in order. [a,b,c] to [a,c,b] still resets, while [a,b,c] with only b
    // renamed updates row 1 alone.
    const bool sameIds = next.size() == _rows.size()
        && std::equal(next.cbegin(), next.cend(), _rows.cbegin(),
                      [](const Row &a, const Row &b) { return a.entry.id == b.entry.id; });
    if (!sameIds) {
        beginResetModel();
        _rows = std::move(next);
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < next.size(); ++row) {
        const bool sameEntry = next[row].entry == _rows[row].entry;
        if (sameEntry && next[row].selected == _rows[row].selected)
            continue;
        // A selection change alone leaves the rest of the row's bindings be.
        if (sameEntry)
            next[row].look = std::move(_rows[row].look);
        _rows[row] = std::move(next[row]);
        // An empty role list tells the views that every role changed, as the entry itself did.
        // With the same entry, only the selected role is reported.
        const QList<int> changed = sameEntry ? QList<int>{SelectedRole} : QList<int>{};
        emit dataChanged(index(int(row)), index(int(row)), changed);
    }
}

int FileEntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FileEntryListModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the list or an invalid index answer an empty QVariant rather than reading out of
    // range.
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows[index.row()];
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(row.entry);
    case EntryIdRole:
        return row.entry.id;
    case SelectedRole:
        return row.selected;
    case NameRole:
        return row.entry.name;
    case SubtitleRole:
        return row.lookOf().subtitle;
    case GlyphRole:
        return row.lookOf().glyph;
    case KindColorRole:
        return row.lookOf().color;
    case PreviewRole:
        return row.lookOf().preview;
    case EncryptedRole:
        return row.entry.encrypted();
    default:
        return {};
    }
}

QHash<int, QByteArray> FileEntryListModel::roleNames() const
{
    return {{EntryRole, "entry"},       {EntryIdRole, "entryId"},     {SelectedRole, "selected"},
            {NameRole, "name"},         {SubtitleRole, "subtitle"},   {GlyphRole, "glyph"},
            {KindColorRole, "kindColor"}, {PreviewRole, "previewKind"},   {EncryptedRole, "encrypted"}};
}

const FileRowLook &FileEntryListModel::Row::lookOf() const
{
    // Computed on the first read of any look role; setRows drops it whenever the row's entry
    // changes.
    if (!look)
        look = fileRowLookOf(entry);
    return *look;
}

} // namespace kestrova
