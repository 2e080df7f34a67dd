#pragma once

#include <QStringList>

#include <stdexcept>

namespace kestrova {

// Another identity signed in and the previous owner's state could not all be
// cleared, even on a second try. The sign-in must not complete: the new user
// would otherwise see what is left.
class LocalIdentityError : public std::runtime_error {
public:
    explicit LocalIdentityError(QStringList failedWipes)
        : std::runtime_error(("could not clear the previous user's " + failedWipes.join(QStringLiteral(", ")) +
                              " from this computer")
                                 .toStdString()),
          _failedWipes(std::move(failedWipes))
    {
    }

    const QStringList &failedWipes() const { return _failedWipes; }

private:
    QStringList _failedWipes;
};

} // namespace kestrova
