/*
 * Decodes one entry of the cloud's deletion preview and turns its outcome into the sentence shown
 * to the user.
 */
#include "core/api/deletion_preview_entry.h"

namespace kestrova {

QString DeletionPreviewEntry::line() const
{
    // removed breaks out of the switch to the default sentence below.
    switch (outcome) {
    case DeletionOutcome::promoteThenRemove:
        // Without a successor name it reads "Another member becomes Admin of …".
        return successorName.value_or(QStringLiteral("Another member")) + QStringLiteral(" becomes Admin of ")
            + nasName + QStringLiteral(", then you're removed. Files stay.");
    case DeletionOutcome::unclaim:
        return nasName + QStringLiteral(" goes back to unclaimed. Normal files on its drives stay.");
    case DeletionOutcome::removed:
        break;
    }
    return QStringLiteral("You'll be removed from ") + nasName + QStringLiteral(". Your files there stay.");
}

DeletionPreviewEntry DeletionPreviewEntry::fromJson(const Json &object)
{
    json::requireObject(object, "deletion preview entry");
    const auto registryKey = json::readOptionalString(object, "registryKey");
    const auto nasName = json::readOptionalString(object, "nasName");
    if (!registryKey || !nasName)
        throw JsonDecodeError("deletion preview entry: \"registryKey\" and \"nasName\" must be texts");
    DeletionPreviewEntry entry{*registryKey, *nasName, DeletionOutcome::removed, std::nullopt};
    const auto outcome = object.find("outcome");
    // An unknown outcome text, or one that is not a string, leaves the entry as removed.
    if (outcome != object.end() && outcome->is_string()) {
        if (*outcome == "promote_then_remove")
            entry.outcome = DeletionOutcome::promoteThenRemove;
        else if (*outcome == "unclaim")
            entry.outcome = DeletionOutcome::unclaim;
    }
    const auto successor = object.find("successorName");
    // A successorName that is not a string is ignored, not rejected.
    if (successor != object.end() && successor->is_string())
        entry.successorName = json::text(successor->get<std::string>());
    return entry;
}

} // namespace kestrova
