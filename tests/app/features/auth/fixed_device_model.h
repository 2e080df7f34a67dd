#pragma once

#include <QCoroTask>
#include <QString>

namespace kestrova::testing {

// The device model the install identity reports in these tests.
inline QCoro::Task<QString> fixedDeviceModel()
{
    co_return QStringLiteral("TestBook 14");
}

} // namespace kestrova::testing
