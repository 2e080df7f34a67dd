#pragma once

#include "core/account/device_registry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

class AccountCardStore;
class Clock;

// The device registry backed by the account card: a NAS is
// remembered as the card's active entry, last seen now, with the role
// "member" (the store's merge keeps a recorded "admin" and remote data).
class CardDeviceRegistry final : public DeviceRegistry {
public:
    CardDeviceRegistry(AccountCardStore &store, Clock &clock) : _store(store), _clock(clock) {}

    // The card's active entry, read cloud first.
    QCoro::Task<std::optional<ConnectionProfile>> lastKnown() override;
    QCoro::Task<> remember(ConnectionProfile profile) override;
    QCoro::Task<> forget(QString deviceId) override;

private:
    AccountCardStore &_store;
    Clock &_clock;
};

// The card's entry of `deviceId` as a profile, reading the card with
// preferCache set; none when there is no card, no such entry, or the entry is
// tombstoned. What `cardNasProfileProvider` answers outside the UI test harness.
QCoro::Task<std::optional<ConnectionProfile>> cardNasProfileFrom(AccountCardStore &store, QString deviceId);

// The account card's entry of a device as a profile; none when the card has
// no such entry or it is tombstoned.
using CardNasProfileLookup = std::function<QCoro::Task<std::optional<ConnectionProfile>>(QString deviceId)>;
extern const Provider<CardNasProfileLookup> cardNasProfileProvider;

} // namespace kestrova
