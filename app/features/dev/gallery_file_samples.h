#pragma once

#include "core/api/file_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// Sample NAS entries for the theme gallery, by file name. None has a
// checksum, so no control asks a NAS for a picture of them.
class GalleryFileSamples : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An empty entry for a name that is not among the samples.
    Q_INVOKABLE kestrova::FileEntry entry(const QString &name) const;
};

} // namespace kestrova
