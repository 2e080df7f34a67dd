#include "features/files/file_entry_list_model.h"

namespace kestrova {

void FileEntryListModel::setRows(QList<FileEntry> entries, const QStringList &selection)
{
    QList<Row> next;
    next.reserve(entries.size());
    for (FileEntry &entry : entries) {
        const bool selected = selection.contains(entry.id);
        next.append(Row{std::move(entry), selected});
    }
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
        if (next[row].entry == _rows[row].entry && next[row].selected == _rows[row].selected)
            continue;
        _rows[row] = std::move(next[row]);
        emit dataChanged(index(int(row)), index(int(row)));
    }
}

int FileEntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FileEntryListModel::data(const QModelIndex &index, int role) const
{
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
    default:
        return {};
    }
}

QHash<int, QByteArray> FileEntryListModel::roleNames() const
{
    return {{EntryRole, "entry"}, {EntryIdRole, "entryId"}, {SelectedRole, "selected"}};
}

} // namespace kestrova
