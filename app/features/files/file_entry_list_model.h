#pragma once

#include "core/api/file_entry.h"

#include <QAbstractListModel>
#include <QStringList>

namespace kestrova {

// The rows of a folder listing for the list and grid views: each entry with
// whether it is selected. A change that keeps the order of ids updates the
// rows in place, so the views keep their position and delegates.
class FileEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, EntryIdRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<FileEntry> entries, const QStringList &selection);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        FileEntry entry;
        bool selected = false;
    };

    QList<Row> _rows;
};

} // namespace kestrova
