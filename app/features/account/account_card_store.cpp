#include "features/account/account_card_store.h"

namespace kestrova {

// Passes preferCache through to readDetailed and keeps only the card from its result.
QCoro::Task<std::optional<AccountCard>> AccountCardStore::read(bool preferCache)
{
    Detailed detailed = co_await readDetailed(preferCache);
    co_return std::move(detailed.card);
}

} // namespace kestrova
