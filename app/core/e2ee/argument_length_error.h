#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace kestrova {

// A byte argument of the wrong length: which argument, what it must be and
// what it was.
class ArgumentLengthError : public std::invalid_argument {
public:
    ArgumentLengthError(QString name, qsizetype expected, qsizetype actual)
        : std::invalid_argument(QStringLiteral("%1: must be %2 bytes (got %3)")
                                    .arg(name)
                                    .arg(expected)
                                    .arg(actual)
                                    .toStdString()),
          _name(std::move(name)), _expected(expected), _actual(actual)
    {
    }

    const QString &name() const { return _name; }
    QString message() const { return QStringLiteral("must be %1 bytes").arg(_expected); }
    qsizetype actual() const { return _actual; }

private:
    QString _name;
    qsizetype _expected;
    qsizetype _actual;
};

} // namespace kestrova
