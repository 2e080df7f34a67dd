#pragma once

#include <QString>

namespace kestrova::filesTexts {

// Refusals that a folder's listing and an upload into it share.
inline const QString readOnlyFolder = QStringLiteral(
    "This folder is read-only, so nothing can be added or changed here. On a Mac the top level of the system disk "
    "is protected — pick a folder such as Desktop or Documents instead.");
inline const QString noPermission =
    QStringLiteral("You do not have permission to browse this folder. Ask an admin for access or approval.");

} // namespace kestrova::filesTexts
