/*
 * Reads random bytes from the kernel with getrandom and encodes 16 of them as a URL-safe token.
 */
#include "internal/p2p/secure_random.h"

#include "internal/p2p/base64.h"

#include <array>
#include <cerrno>

#include <sys/random.h>

namespace ksv {

bool fillSecureRandom(std::span<std::uint8_t> bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom can return fewer bytes than asked, so the loop carries on from where it
        // stopped. Flags 0 make it block until the kernel's pool is ready.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the call, so it is tried again.
            if (errno == EINTR)
                continue;
            // Any other error gives false and may leave the buffer only partly filled.
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

Result<std::string> randomToken()
{
    std::array<std::uint8_t, 16> bytes{};
    if (!fillSecureRandom(bytes))
        return Error(ErrorKind::other, "p2p: secure random source unavailable");
    return encodeBase64UrlNoPadding(bytes);
}

} // namespace ksv
