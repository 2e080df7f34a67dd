#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QString>

namespace kestrova {

// The background-sync mandates a user leaves behind at sign-out, one per user
// and NAS.
class BackgroundMandates {
public:
    virtual ~BackgroundMandates() = default;
    // Cancels the mandate the user left behind, if one is still live: records
    // the outcome of a failed or expired one as the user's rescue state,
    // deletes its token and stores it as cancelled.
    virtual QCoro::Task<> cancelMandateForOwner(QString userId) = 0;
};

// Until offline copies exist no mandate is ever left behind.
class InertBackgroundMandates final : public BackgroundMandates {
public:
    QCoro::Task<> cancelMandateForOwner(QString) override { co_return; }
};

inline const Provider<BackgroundMandates> backgroundMandatesProvider{
    "backgroundMandates", [](Container &) { return std::make_unique<InertBackgroundMandates>(); }};

} // namespace kestrova
