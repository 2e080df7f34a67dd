#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// The checksums of phone photos already backed up.
class BackupChecksumLedger {
public:
    virtual ~BackupChecksumLedger() = default;
    // Empties the ledger in memory and deletes its file; errors are ignored.
    virtual QCoro::Task<> clear() = 0;
};

// Until phone backup exists the ledger is always empty.
class InertBackupChecksumLedger final : public BackupChecksumLedger {
public:
    QCoro::Task<> clear() override { co_return; }
};

inline const Provider<BackupChecksumLedger> backupChecksumLedgerProvider{
    "backupChecksumLedger", [](Container &) { return std::make_unique<InertBackupChecksumLedger>(); }};

} // namespace kestrova
