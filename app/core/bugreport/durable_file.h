#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova {

// File steps of bug reporting's on-disk state. Each throws std::system_error
// when the file system refuses it.

// Writes the whole file (owner-only) and flushes it to the disk before returning.
void writeDurableFile(const QString &path, const QByteArray &bytes);
QByteArray readDurableFile(const QString &path);
// Renames a file over another in one step.
void replaceFile(const QString &from, const QString &to);
// Renames a directory in one step; the target must not exist.
void renameDirectory(const QString &from, const QString &to);
// Creates the directory with its missing parents; new ones only for the owner.
void createPrivateDirectory(const QString &path);

} // namespace kestrova
