#pragma once

#include "features/account/pool_files.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <stdexcept>

namespace kestrova {

// The user's files in the shared pool of the account's NAS with this
// registry key, asked of that NAS over the data plane. Fails with
// PoolFilesUnavailable (or the transport's error).
using PoolFilesFetcher = std::function<QCoro::Task<PoolFiles>(QString registryKey)>;
extern const Provider<PoolFilesFetcher> poolFilesFetcherProvider;

class PoolFilesUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrova
