#pragma once

#include <QCoroTask>

namespace kestrova {

struct OfflineSettings {
    static constexpr qint64 defaultBudgetBytes = 5368709120;          // 5 GiB
    static constexpr qint64 defaultMeteredUploadLimitBytes = 26214400; // 25 MiB

    qint64 budgetBytes = defaultBudgetBytes;
    qint64 meteredUploadLimitBytes = defaultMeteredUploadLimitBytes;
    bool operator==(const OfflineSettings &) const = default;
};

// Where the offline-copy settings are kept.
class OfflineSettingsStore {
public:
    virtual ~OfflineSettingsStore() = default;
    virtual QCoro::Task<OfflineSettings> read() = 0; // never fails: defaults instead
    virtual QCoro::Task<> write(OfflineSettings settings) = 0;
};

} // namespace kestrova
