#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace kestrova {

struct FileEntry;

// The MIME type under which an installed application is asked to open a NAS
// file: only videos, audio and PDFs whose extension and type agree. Images,
// folders and files whose type contradicts their name have none.
std::optional<QString> desktopMimeFor(const FileEntry &entry);

// The entry's own MIME type when it says something, else a wildcard of its
// open kind ("video/*" …, "*/*" for none).
QString externalMimeFor(const FileEntry &entry);

// The only MIME types the desktop-open plug-in is ever asked about.
const QSet<QString> &desktopOpenableMimes();

// Applications that do not accept web links.
const QSet<QString> &webLinkRefusingApps();

} // namespace kestrova
