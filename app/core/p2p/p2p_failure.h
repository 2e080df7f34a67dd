#pragma once

#include <QString>

namespace kestrova {

// Why the last connect under a key gave no session: the library's stage names,
// `invalid` for an unusable answer and `unavailable` when the library could not
// be loaded or called.
enum class P2PFailure { punch, gather, seal, signal, dial, proxy, invalid, unavailable };

QString p2pFailureName(P2PFailure failure);

} // namespace kestrova
