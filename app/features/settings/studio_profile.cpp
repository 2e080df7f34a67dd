/*
 * Converts the studio profile to and from JSON, applies partial changes to it, and checks the
 * length limit of the studio name.
 */
#include "features/settings/studio_profile.h"

namespace kestrova {
namespace {

constexpr qsizetype studioNameLimit = 80;

} // namespace

StudioProfile StudioProfile::fromJson(const Json &object)
{
    json::requireObject(object, "the NAS's studio profile");
    return StudioProfile{.studioName = json::readString(object, "studio_name"),
                         .logoFileId = json::readOptionalString(object, "logo_file_id"),
                         .logoFileName = json::readOptionalString(object, "logo_file_name")};
}

Json StudioProfile::toJson() const
{
    // logo_file_id is always written, as JSON null when there is no logo; logoFileName is never
    // written.
    Json logo = nullptr;
    if (logoFileId)
        logo = json::utf8(*logoFileId);
    return Json{{"studio_name", json::utf8(studioName)}, {"logo_file_id", std::move(logo)}};
}

bool StudioProfile::isEmpty() const
{
    // A name of only whitespace counts as no name; logoFileName is not looked at, so a profile
    // with a file name but no id is empty.
    return studioName.trimmed().isEmpty() && !logoFileId;
}

StudioProfile StudioProfile::copyWith(const StudioProfileChange &change) const
{
    StudioProfile copy = *this;
    if (change.studioName)
        copy.studioName = *change.studioName;
    // Returns before the logo values are read, so clearLogo wins over any logo id or name in the
    // same change.
    if (change.clearLogo) {
        copy.logoFileId.reset();
        copy.logoFileName.reset();
        return copy;
    }
    if (change.logoFileId)
        copy.logoFileId = change.logoFileId;
    if (change.logoFileName)
        copy.logoFileName = change.logoFileName;
    return copy;
}

// Leading and trailing whitespace does not count toward the 80.
bool studioNameTooLong(const QString &name)
{
    // Code points, not UTF-16 units: a character outside the basic plane counts once.
    return name.trimmed().toUcs4().size() > studioNameLimit;
}

} // namespace kestrova
