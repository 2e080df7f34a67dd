/*
 * Revocation store whose request and withdraw complete at once and write nothing anywhere.
 */
#include "core/account/noop_revocation_store.h"

namespace kestrova {

QCoro::Task<> NoopRevocationStore::request(QString, std::optional<QString>)
{
    co_return;
}

QCoro::Task<> NoopRevocationStore::withdraw(QString, std::optional<QString>)
{
    co_return;
}

} // namespace kestrova
