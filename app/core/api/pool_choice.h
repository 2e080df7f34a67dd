#pragma once

#include <QString>

namespace kestrova {

// Per NAS, what account deletion does with the user's files that would pass
// to the NAS's next owner. (`delete` is a C++ keyword, hence `deleteFiles`.)
enum class PoolChoice { keep, deleteFiles };

// The name the cloud account API receives: "keep" or "delete".
inline QString poolChoiceName(PoolChoice choice)
{
    return choice == PoolChoice::keep ? QStringLiteral("keep") : QStringLiteral("delete");
}

} // namespace kestrova
