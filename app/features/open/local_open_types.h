#pragma once

#include "features/open/open_kind.h"
#include "platform/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// The type of a file handed to the program from outside.
struct LocalOpenType {
    QString extension;
    OpenKind kind;
    QString mime;
};

// Every type a local file may have, in table order.
const QList<LocalOpenType> &localOpenTypes();
// The types accepted when installed applications open videos, audio and PDFs:
// all but PDF (this program does not show local PDFs itself).
QList<LocalOpenType> registeredOpenTypesFor();
// The type of a lower-case extension in `types`.
std::optional<LocalOpenType> localOpenTypeOf(const QList<LocalOpenType> &types, const QString &extension);

// Videos, audio and PDFs open in installed applications of this computer
// (the desktop build).
extern const Provider<bool> opensInInstalledAppProvider;
// PDFs are not shown in a browser frame (the desktop build).
extern const Provider<bool> showsPdfInBrowserProvider;

} // namespace kestrova
