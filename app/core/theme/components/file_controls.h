#pragma once

#include "core/api/file_entry.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The rules of the file and drive controls for QML: the type icon's look, the
// second line of a file, the picture paths and kind of the preview, and the
// drive temperature (the drive health summary is Formats').
class FileControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {"glyph", "color"} of the entry's kind; `type` is "file" or "folder".
    Q_INVOKABLE QVariantMap kindLook(const QString &type, const QString &mimeType, const QString &name) const;
    // The parts of an entry's FileRowLook.
    Q_INVOKABLE QString subtitle(const kestrova::FileEntry &entry) const;
    Q_INVOKABLE QString kindGlyph(const kestrova::FileEntry &entry) const;
    Q_INVOKABLE QColor kindColor(const kestrova::FileEntry &entry) const;
    Q_INVOKABLE QString previewKind(const kestrova::FileEntry &entry) const;
    // Empty when the id cannot be a path segment.
    Q_INVOKABLE QString thumbnailPath(const QString &id, int size) const;
    Q_INVOKABLE QString contentPath(const QString &id) const;

    Q_INVOKABLE QString temperatureText(double celsius) const;
    Q_INVOKABLE QColor temperatureColor(double celsius) const;
};

} // namespace kestrova
