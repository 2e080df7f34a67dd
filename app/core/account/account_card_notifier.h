#pragma once

#include "core/account/account_card.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace kestrova {

class AccountCardStore;

// What screens see of the account card: loading until the first read.
struct AccountCardState {
    bool loading = true;
    std::optional<AccountCard> card; // none: no card (or none known yet)
};

// Publishes the current account card: first the cached copy (or the cloud's
// when there is none), then the cloud's. A failed refresh keeps the value.
class AccountCardNotifier : public QObject {
    Q_OBJECT
public:
    // Starts loading at once.
    explicit AccountCardNotifier(AccountCardStore &store);

    const AccountCardState &state() const { return _state; }
    // Reads the card cloud first; on success it becomes the value.
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    QCoro::Task<> build();
    void publish(std::optional<AccountCard> card);

    AccountCardStore &_store;
    AccountCardState _state;
    bool _refreshed = false; // a cloud answer is newer than the first read
};

extern const Provider<AccountCardNotifier> accountCardProvider;

} // namespace kestrova
