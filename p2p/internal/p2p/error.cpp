/*
 * Builds the library's fixed failures, each an Error of its own kind with a constant text. Only
 * the punch timeout carries a number: its detail is the count of packets that other senders sent
 * during the punch.
 */
#include "internal/p2p/error.h"

namespace ksv {

Error errNoReflexive()
{
    return Error(ErrorKind::noReflexive, "p2p: no reflexive candidate from stun");
}

Error errPunchTimeout(std::int64_t foreignPackets)
{
    return Error(ErrorKind::punchTimeout, "p2p: hole punch timed out", foreignPackets);
}

Error errMalformed()
{
    return Error(ErrorKind::malformed, "p2p: malformed sealed envelope");
}

Error errReplay()
{
    return Error(ErrorKind::replay, "p2p: sent_at outside replay window");
}

Error errSessionMismatch()
{
    return Error(ErrorKind::sessionMismatch, "p2p: answer session id mismatch");
}

Error errTimeLimit()
{
    return Error(ErrorKind::timeLimit, "p2p: time limit exceeded");
}

} // namespace ksv
