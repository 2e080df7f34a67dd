#pragma once

#include "core/files/handoff_url.h"
#include "core/p2p/p2p_client.h"

#include <QCoroTask>

namespace kestrova {

// What a handoff answer gave, for the composer of the final link.
struct HandoffLink {
    HandoffLink() = default; // no aggregate: see RequestOptions
    QString baseUrl;         // of the NAS's client that asked
    QString fileId;
    std::optional<QString> nasId;
    QString path; // begins with one "/"
    std::optional<Timestamp> expiresAt;
};

// Whether a base URL is the loopback address of a direct session
// ("http://127.0.0.1:<port>/<token>"): a loopback host with a path.
bool isP2pSessionBase(const QString &baseUrl);

// Turns a handoff answer into the link an installed application receives.
// A NAS reached on its own address gives its address and the NAS-issued path.
// A direct session's loopback base needs no credentials and lives as long as
// the session, so it is never handed out: the P2P library serves the one file
// under a key of its own until the expiry, or there is no link.
class HandoffUrlComposer {
public:
    explicit HandoffUrlComposer(P2PClientHandle p2p) : _p2p(std::move(p2p)) {}

    // Throws HandoffUnavailable when a direct session cannot hand the file out.
    QCoro::Task<HandoffUrl> compose(HandoffLink link) const;

private:
    P2PClientHandle _p2p; // none where direct sessions cannot be made
};

} // namespace kestrova
