/*
 * Reads a JSON object file leniently and replaces it through a sibling temporary file that is
 * synced to disk and then renamed over the target.
 */
#include "platform/files/json_state_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace kestrova {

JsonStateFile::JsonStateFile(QString path) : _path(std::move(path)) {}

Json JsonStateFile::read() const
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    const QByteArray bytes = file.readAll();
    // Text that is not JSON, nests deeper than json::maxDepth, or has a non-object top value also
    // reads as an empty object.
    return json::parseObject(std::string_view(bytes.constData(), size_t(bytes.size()))).value_or(Json::object());
}

void JsonStateFile::write(const Json &document) const
{
    const QString tmpPath = _path + QStringLiteral(".tmp");
    // Missing parent folders are created first, so a write to a fresh data folder works.
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        throw StateFileError("cannot create the folder of " + _path.toStdString());

    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateFileError("cannot write " + tmpPath.toStdString() + ": " + tmp.errorString().toStdString());
    const std::string text = json::compactUtf8(document);
    // Success needs every byte written, Qt's buffer flushed and fsync to succeed, so the data
    // reach the disk before the rename makes them the file's content.
    const bool written = tmp.write(text.data(), qint64(text.size())) == qint64(text.size()) && tmp.flush() &&
                         ::fsync(tmp.handle()) == 0;
    tmp.close();
    if (!written) {
        // The partial temporary file is removed before throwing, so no stale ".tmp" is left
        // behind.
        QFile::remove(tmpPath);
        throw StateFileError("cannot write " + tmpPath.toStdString());
    }
    // rename(2) replaces the target atomically; QFile::rename refuses to overwrite.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(_path).constData()) != 0) {
        // The target keeps its previous content when the rename fails.
        QFile::remove(tmpPath);
        throw StateFileError("cannot replace " + _path.toStdString());
    }
}

} // namespace kestrova
