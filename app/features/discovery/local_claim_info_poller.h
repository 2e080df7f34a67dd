#pragma once

#include "core/discovery/local_claim_info.h"
#include "core/nas/nas_connection_state.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"
#include "platform/time/clock.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class HttpClient;

// One read of the claim info of the NAS service on this computer; none when
// it did not answer with its info.
using LocalClaimInfoFetch = std::function<QCoro::Task<std::optional<LocalClaimInfo>>()>;

// Watches the NAS service on this computer: "starting" while it does not
// answer, "unreachable" from the 15th miss in a row, "degraded" while the
// active NAS reports a recovery, else what the service says. It polls every
// 2 s while the service is starting or unreachable, every 10 s while it waits
// for an owner or is degraded, and stops at any other answer.
class LocalClaimInfoPoller : public StateNotifier<std::optional<LocalClaimInfo>> {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds fastPoll{2};
    static constexpr std::chrono::seconds slowPoll{10};
    static constexpr int missesUntilUnreachable = 15;

    // The first load follows right after creation.
    LocalClaimInfoPoller(Clock &clock, LocalClaimInfoFetch fetch, StateNotifier<NasConnectionState> &connection);
    ~LocalClaimInfoPoller() override;

private:
    QCoro::Task<> load();
    void loadIn(std::chrono::milliseconds delay);
    static LocalClaimInfo madeHere(const QString &status);

    LocalClaimInfoFetch _fetch;
    StateNotifier<NasConnectionState> &_connection;
    std::unique_ptr<Timer> _timer;
    int _misses = 0;
};

class LocalNasPortNotifier;

// The claim info at the remembered port of the NAS on this computer; when that
// port does not answer at all, the NAS is looked for again (and its port
// remembered). A busy NAS (429, 503) gives none without a search.
QCoro::Task<std::optional<LocalClaimInfo>> readLocalClaimInfo(LocalNasPortNotifier &notifier, Clock &clock,
                                                              std::shared_ptr<HttpClient> client);

// `readLocalClaimInfo` over the container's port notifier; inert under the
// automated-test environment.
extern const Provider<LocalClaimInfoFetch> localClaimInfoFetcherProvider;

} // namespace kestrova
