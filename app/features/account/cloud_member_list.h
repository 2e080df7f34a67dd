#pragma once

#include "features/account/cloud_member.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

namespace kestrova {

class CloudApiClient;
class Container;
template <class T>
class StateNotifier;

// The members of one NAS registry as the cloud lists them; none on any
// failure (no token, a refusal, a malformed answer, no network).
QCoro::Task<std::optional<CloudMemberList>> fetchCloudMemberList(CloudApiClient &cloud, QString registryKey);

// One registry's member list: loading, then the list or none. It is fetched
// again whenever the NAS reports a membership change.
class CloudMemberListNotifier : public QObject {
    Q_OBJECT
public:
    struct State {
        bool loading = true;
        std::optional<CloudMemberList> members;
    };

    CloudMemberListNotifier(CloudApiClient &cloud, StateNotifier<quint64> &membersEvents, QString registryKey);

    const State &state() const { return _state; }
    // Loads again; a load that a newer one overtook is dropped.
    void invalidate();

signals:
    void changed();

private:
    QCoro::Task<> load(quint64 run);

    CloudApiClient &_cloud;
    QString _registryKey;
    State _state;
    quint64 _run = 0;
};

extern const Family<CloudMemberListNotifier, QString> cloudMemberListProvider;

} // namespace kestrova
