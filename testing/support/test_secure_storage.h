#pragma once

#include "core/storage/refusal_remembering_storage.h"
#include "core/storage/secure_storage_provider.h"
#include "support/memory_secure_storage.h"

#include <memory>

namespace kestrova::testing {

// The application's secure storage as tests see it: the refusal-remembering
// wrapper over an in-memory store, with its own refusal memory so tests do
// not share the process-wide one.
struct TestSecureStorage {
    std::shared_ptr<MemorySecureStorage> backend = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<RefusalMemory> memory = std::make_shared<RefusalMemory>();

    std::unique_ptr<RefusalRememberingStorage> makeWrapper() const
    {
        return std::make_unique<RefusalRememberingStorage>(backend, memory);
    }

    // Makes `secureStorageProvider` of the container answer with this storage.
    void installIn(Container &container) const
    {
        container.override(secureStorageProvider, [backend = backend, memory = memory](Container &) {
            return std::make_unique<RefusalRememberingStorage>(backend, memory);
        });
    }
};

} // namespace kestrova::testing
