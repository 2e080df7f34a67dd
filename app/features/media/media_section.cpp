/*
 * Gives each media section its display label and Material glyph name, and builds the list a QML
 * section bar reads, one map per section in the order of allMediaSections.
 */
#include "features/media/media_section.h"

#include <QVariantMap>

namespace kestrova {

QString mediaSectionLabel(MediaSection section)
{
    switch (section) {
    case MediaSection::photos:
        return QStringLiteral("Photos");
    case MediaSection::collections:
        return QStringLiteral("Collections");
    case MediaSection::videos:
        return QStringLiteral("Videos");
    case MediaSection::audio:
        // Audio leaves the switch, so the return after it covers audio and also any value outside
        // the enum.
        break;
    }
    return QStringLiteral("Audio");
}

QString mediaSectionIcon(MediaSection section)
{
    switch (section) {
    case MediaSection::photos:
        return QStringLiteral("photo_library");
    case MediaSection::collections:
        return QStringLiteral("collections");
    case MediaSection::videos:
        return QStringLiteral("video_library");
    case MediaSection::audio:
        // As in the label, audio and any unlisted value fall through to the music glyph below.
        break;
    }
    return QStringLiteral("library_music");
}

QVariantList MediaSections::entries() const
{
    QVariantList entries;
    for (MediaSection section : allMediaSections) {
        // The value is the enum's underlying number, so photos gives 0 and videos gives 2.
        entries.append(QVariantMap{{QStringLiteral("icon"), mediaSectionIcon(section)},
                                   {QStringLiteral("label"), mediaSectionLabel(section)},
                                   {QStringLiteral("value"), int(section)}});
    }
    return entries;
}

} // namespace kestrova
