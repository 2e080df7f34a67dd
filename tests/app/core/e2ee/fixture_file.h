/*
 * Helpers for reading test fixtures. `readFixture` opens a named JSON file in the fixtures folder
 * located through `besideTestProgram` and parses it, throwing `std::runtime_error` when the file
 * cannot be opened. `hexOf` and `textOf` turn a JSON string field into raw bytes from hex or into
 * a `QString`.
 */
#pragma once

#include "platform/json/json.h"
#include "support/beside_test_program.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>

namespace kestrova::testing {

// One JSON document of the fixtures folder beside these tests.
inline Json readFixture(const QString &name)
{
    QFile file(QString::fromStdString(besideTestProgram(KESTROVA_E2EE_FIXTURES)) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return Json::parse(file.readAll().toStdString());
}

inline QByteArray hexOf(const Json &value)
{
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

inline QString textOf(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace kestrova::testing
