#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace kestrova {

// The sections of the media library, in the order every section list shows them.
enum class MediaSection { photos, collections, videos, audio };

inline constexpr std::array allMediaSections{MediaSection::photos, MediaSection::collections, MediaSection::videos,
                                             MediaSection::audio};

QString mediaSectionLabel(MediaSection section);
// The Material glyph of the section.
QString mediaSectionIcon(MediaSection section);

// The sections for QML: the entries a section bar shows.
class MediaSections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // [{ icon, label, value }] with the section's number as its value.
    Q_INVOKABLE QVariantList entries() const;
};

} // namespace kestrova
