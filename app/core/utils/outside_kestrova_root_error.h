#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// A deletion the delete guard refused because it could not prove that the
// path lies inside the Kestrova root. Nothing was deleted.
class OutsideKestrovaRootError : public std::runtime_error {
public:
    OutsideKestrovaRootError(QString path, QString root, QString reason);

    // The path as the caller passed it.
    const QString &path() const { return _path; }
    // The resolved root, or the root as passed when it could not be resolved.
    const QString &root() const { return _root; }
    const QString &reason() const { return _reason; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    QString _path;
    QString _root;
    QString _reason;
};

} // namespace kestrova
