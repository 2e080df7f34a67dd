#pragma once

namespace kestrova {

// What a caller that retries should do about a NAS error code.
enum class ErrorBehavior {
    refreshRetry, // renew the sign-in, then repeat
    reload,       // the local view is stale: reload first
    backoff,      // transient: wait, then try again
    retry,        // transient: try again
    surface,      // permanent: show it
};

} // namespace kestrova
