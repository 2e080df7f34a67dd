#pragma once

#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

namespace kestrova {

// The single application-wide secure storage: the refusal-remembering wrapper
// over the system credential store. Tests override it with an in-memory store.
extern const Provider<SecureStorage> secureStorageProvider;

} // namespace kestrova
