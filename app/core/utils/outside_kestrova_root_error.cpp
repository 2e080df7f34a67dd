/*
 * Builds the refusal error: what() names the path, reason and root in one message, while each
 * piece is also kept separately for callers.
 */
#include "core/utils/outside_kestrova_root_error.h"

namespace kestrova {
namespace {

std::string describe(const QString &path, const QString &root, const QString &reason)
{
    return QStringLiteral("OutsideKestrovaRootError: refused to delete \"%1\" \u2014 %2 (Kestrova root: \"%3\")")
        .arg(path, reason, root)
        .toStdString();
}

} // namespace

// describe reads the parameters before they are moved into the members, because the base class is
// always initialised before any member.
OutsideKestrovaRootError::OutsideKestrovaRootError(QString path, QString root, QString reason)
    : std::runtime_error(describe(path, root, reason)), _path(std::move(path)), _root(std::move(root)),
      _reason(std::move(reason))
{
}

} // namespace kestrova
