#pragma once

#include "platform/state/container.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

// One licence shown on the licence page: the package names it is listed under
// and its text, loaded only when the page asks for it.
struct LicenseEntry {
    QStringList packages;
    std::function<QString()> text;
};

// The licences the licence page lists beyond those it collects by itself.
class LicenseRegistry {
public:
    void add(LicenseEntry entry) { _entries.append(std::move(entry)); }
    const QList<LicenseEntry> &entries() const { return _entries; }

private:
    QList<LicenseEntry> _entries;
};

extern const Provider<LicenseRegistry> licenseRegistryProvider;

// Adds the licences of the parts the NAS server ships (cloudflared, PostgreSQL,
// FFmpeg); called once at program start.
void registerExtraLicenses(LicenseRegistry &registry);

// The text of a bundled asset such as "assets/licenses/cloudflared_LICENSE.txt".
QString licenseAsset(const QString &path);

} // namespace kestrova
