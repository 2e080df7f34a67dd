/*
 * Supplies licence texts that the licence page lists beyond its own. Each entry pairs package
 * names with a function that produces the text only when called, either from a bundled Qt resource
 * or from text compiled into the program. licenseRegistryProvider creates an empty registry.
 * registerExtraLicenses must fill that registry before the page reads its entries.
 */
#include "core/utils/license_registry.h"

#include <QFile>

namespace kestrova {
namespace {

// A raw string literal keeps the text's line breaks exactly; it becomes a QString only when its
// entry's text function runs.
const char *const postgresqlLicense = R"(PostgreSQL Database Management System
(formerly known as Postgres, then as Postgres95)

Portions Copyright (c) 1996-2024, The PostgreSQL Global Development Group

Portions Copyright (c) 1994, The Regents of the University of California

Permission to use, copy, modify, and distribute this software and its
documentation for any purpose, without fee, and without a written agreement
is hereby granted, provided that the above copyright notice and this
paragraph and the following two paragraphs appear in all copies.

IN NO EVENT SHALL THE UNIVERSITY OF CALIFORNIA BE LIABLE TO ANY PARTY FOR
DIRECT, INDIRECT, SPECIAL, INCIDENTAL, OR CONSEQUENTIAL DAMAGES, INCLUDING
LOST PROFITS, ARISING OUT OF THE USE OF THIS SOFTWARE AND ITS
DOCUMENTATION, EVEN IF THE UNIVERSITY OF CALIFORNIA HAS BEEN ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.

THE UNIVERSITY OF CALIFORNIA SPECIFICALLY DISCLAIMS ANY WARRANTIES,
INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY
AND FITNESS FOR A PARTICULAR PURPOSE.  THE SOFTWARE PROVIDED HEREUNDER IS
ON AN "AS IS" BASIS, AND THE UNIVERSITY OF CALIFORNIA HAS NO OBLIGATIONS TO
PROVIDE MAINTENANCE, SUPPORT, UPDATES, ENHANCEMENTS, OR MODIFICATIONS.
)";

} // namespace

QString licenseAsset(const QString &path)
{
    // Resource paths are given without the ":/" root, so it is prefixed here; a missing or
    // unreadable resource yields an empty string, not an error.
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void registerExtraLicenses(LicenseRegistry &registry)
{
    // None of the text functions capture anything, so each entry stays valid for as long as the
    // registry holds it.
    registry.add({{QStringLiteral("cloudflared")},
                  [] { return licenseAsset(QStringLiteral("assets/licenses/cloudflared_LICENSE.txt")); }});
    registry.add({{QStringLiteral("PostgreSQL")}, [] { return QString::fromUtf8(postgresqlLicense); }});
    registry.add({{QStringLiteral("FFmpeg")}, [] {
                      // Two resources are joined with a blank line; if one is missing, its part is
                      // empty and the other still shows.
                      return licenseAsset(QStringLiteral("assets/licenses/ffmpeg_SOURCE_OFFER.txt")) +
                             QStringLiteral("\n\n") +
                             licenseAsset(QStringLiteral("assets/licenses/ffmpeg_COPYING.LGPLv2.1.txt"));
                  }});
}

// The provider only makes an empty registry; entries appear only once registerExtraLicenses is
// given it.
const Provider<LicenseRegistry> licenseRegistryProvider{
    "licenseRegistry", [](Container &) { return std::make_unique<LicenseRegistry>(); }};

} // namespace kestrova
