#pragma once

#include "platform/secure_storage/credential_entries.h"

namespace kestrova {

// Entries of the system credential store through qtkeychain (Secret Service
// on Linux, Credential Manager on Windows), all under one service name. There
// is no plaintext fallback: without a credential store every call fails.
class KeychainEntries final : public CredentialEntries {
public:
    explicit KeychainEntries(QString service) : _service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

} // namespace kestrova
