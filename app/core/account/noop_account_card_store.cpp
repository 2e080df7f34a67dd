/*
 * A store that holds nothing: a read gives no card and is not authoritative, and every change
 * reports that the cloud did not accept it.
 */
#include "core/account/noop_account_card_store.h"

namespace kestrova {

QCoro::Task<AccountCardStore::Detailed> NoopAccountCardStore::readDetailed(bool)
{
    co_return Detailed{};
}

QCoro::Task<bool> NoopAccountCardStore::upsertNas(CardNasEntry, bool)
{
    co_return false;
}

QCoro::Task<bool> NoopAccountCardStore::removeNas(QString)
{
    co_return false;
}

QCoro::Task<bool> NoopAccountCardStore::writeProfile(CardProfile)
{
    co_return false;
}

QCoro::Task<> NoopAccountCardStore::clearLocal()
{
    // There is no local copy to clear.
    co_return;
}

} // namespace kestrova
