#pragma once

#include <QUrl>

namespace kestrova {

// The web page of the application's latest release: "/releases/latest" on the
// download site (build setting KESTROVA_DOWNLOAD_URL, overridable by the
// environment variable of the same name).
QUrl latestReleasePageUri();

// The JSON document describing the latest release: the release repository's
// path (KESTROVA_RELEASE_REPO_PATH) followed by "/releases/latest", same site.
QUrl latestReleaseApiUri();

} // namespace kestrova
