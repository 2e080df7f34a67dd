/*
 * Holds fixed sample file entries that gallery screens look up by name. The samples differ in
 * type, size, mime type and storage kind. entry copies the matching sample into a FileEntry, with
 * an id taken from its position and a fixed update time. A name that matches no sample gets a
 * default FileEntry.
 */
#include "features/dev/gallery_file_samples.h"

#include <array>

namespace kestrova {
namespace {

struct Sample {
    const char *name;
    EntryType type;
    qint64 sizeBytes;
    const char *mimeType;
    const char *storageKind;
};

// Names are unique, so the first match in entry is the only one.
constexpr std::array samples{
    Sample{"Photos", EntryType::folder, 0, "", ""},
    Sample{"Quarterly report.pdf", EntryType::file, 482000, "application/pdf", ""},
    Sample{"Lake at dawn.jpg", EntryType::file, 3'355'443, "image/jpeg", ""},
    Sample{"Holiday.mp4", EntryType::file, 734'003'200, "video/mp4", ""},
    Sample{"Morning song.mp3", EntryType::file, 5'452'595, "audio/mpeg", ""},
    Sample{"settings.json", EntryType::file, 1536, "application/json", ""},
    Sample{"backup.tar.gz", EntryType::file, 2'147'483'648, "", ""},
    Sample{"Passport scan.jpg", EntryType::file, 912'384, "image/jpeg", "e2ee"},
};

} // namespace

FileEntry GalleryFileSamples::entry(const QString &name) const
{
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const Sample &sample = samples[index];
        if (name != QLatin1String(sample.name))
            continue;
        FileEntry entry;
        // The id comes from the sample's position: "Photos" gets gallery-0 and "Passport scan.jpg"
        // gets gallery-7.
        entry.id = QStringLiteral("gallery-%1").arg(index);
        entry.name = name;
        entry.type = sample.type;
        entry.sizeBytes = sample.sizeBytes;
        entry.updatedAt = *Timestamp::parseIso8601(u"2024-03-07T10:30:00Z");
        entry.mimeType = QLatin1String(sample.mimeType);
        entry.storageKind = QLatin1String(sample.storageKind);
        return entry;
    }
    // An unknown name gives a default-constructed entry rather than an error.
    return {};
}

} // namespace kestrova
