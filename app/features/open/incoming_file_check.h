#pragma once

#include "platform/time/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// What the file system says about one handed-over path.
struct CheckedIncomingFile {
    QString path;
    // An absolute path without control characters naming a regular file
    // (links followed) that opens for reading.
    bool readable = false;
    qint64 size = 0;
    Timestamp modified;
};

// Reads the file system: run it on a worker.
QList<CheckedIncomingFile> checkIncomingFiles(const QStringList &paths);

// The name after the last "/" or "\" without direction or control characters.
QString incomingDisplayName(const QString &path);
// The lower-case text after the name's last ".", or empty when the name has
// none or begins with it.
QString incomingExtension(const QString &path);

} // namespace kestrova
