#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QString>

namespace kestrova {

// One row of the user's files in a NAS's shared pool.
struct PoolFileItem {
    QString path;
    bool isDir = false;
    bool encrypted = false;
    qint64 fileCount = 0; // files in a folder

    bool operator==(const PoolFileItem &) const = default;
};

// The user's files in one NAS's shared pool, as far as the NAS lists them.
struct PoolFiles {
    QList<PoolFileItem> items;
    qint64 totalFiles = 0;
    bool truncated = false;

    bool isEmpty() const { return items.isEmpty(); }
    // The files the list leaves out, when it was cut short.
    qint64 moreCount() const;
    bool anyEncrypted() const;

    // Missing or mistyped members take their defaults.
    static PoolFiles fromJson(const Json &object);
    bool operator==(const PoolFiles &) const = default;
};

} // namespace kestrova
