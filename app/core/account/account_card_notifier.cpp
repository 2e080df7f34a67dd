/*
 * Holds the account card state that screens watch and keeps it current. Construction starts build
 * in the background: it reads with the cache preferred and publishes that first value unless a
 * cloud answer already arrived. It then starts refresh, which publishes the cloud's card. Every
 * publish clears loading and emits changed.
 */
#include "core/account/account_card_notifier.h"

#include "core/account/account_card_store.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString cardNotifierComponent = QStringLiteral("account");

} // namespace

AccountCardNotifier::AccountCardNotifier(AccountCardStore &store) : _store(store)
{
    detach(build(), this, cardNotifierComponent);
}

QCoro::Task<> AccountCardNotifier::build()
{
    // The object may be destroyed while a read is awaited; the guard stops any use of it
    // afterwards.
    QPointer self(this);
    std::optional<AccountCard> first;
    try {
        auto reading = _store.read(true);
        first = co_await std::move(reading);
    } catch (...) {
        // An unreadable card: nothing to show until the cloud answers.
        ignoreFailure(cardNotifierComponent, QStringLiteral("reading the account card"));
    }
    if (!self)
        co_return;
    // A refresh that finished first holds newer data, so this first read must not overwrite it.
    if (!_refreshed)
        publish(std::move(first));
    detach(refresh(), this, cardNotifierComponent);
}

QCoro::Task<> AccountCardNotifier::refresh()
{
    QPointer self(this);
    std::optional<AccountCard> card;
    try {
        auto reading = _store.read();
        card = co_await std::move(reading);
    } catch (...) {
        ignoreFailure(cardNotifierComponent, QStringLiteral("refreshing the account card"));
        // On failure nothing is published, so the last value and the loading flag stay as they
        // were.
        co_return;
    }
    if (!self)
        co_return;
    _refreshed = true;
    publish(std::move(card));
}

void AccountCardNotifier::publish(std::optional<AccountCard> card)
{
    _state = AccountCardState{false, std::move(card)};
    emit changed();
}

const Provider<AccountCardNotifier> accountCardProvider{
    "accountCard", [](Container &c) { return std::make_unique<AccountCardNotifier>(c.read(accountCardStoreProvider)); }};

} // namespace kestrova
