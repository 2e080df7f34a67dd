#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QSet>

#include <optional>

namespace kestrova {

// The system credential store through qtkeychain (Secret Service on Linux,
// Credential Manager on Windows). Those stores cannot list their entries, so
// this store keeps an index of the keys it holds under one reserved entry; that
// is what makes readAll (and deletion by prefix above it) possible. There is no
// plaintext fallback: without a credential store every call fails.
class KeychainSecureStorage final : public SecureStorage {
public:
    static constexpr auto indexKey = "kestrova.key-index";

    explicit KeychainSecureStorage(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

private:
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<> writeEntry(QString key, QString value);
    QCoro::Task<> deleteEntry(QString key);
    QCoro::Task<> loadIndex();
    QCoro::Task<> saveIndex();

    QString _service;
    std::optional<QStringList> _index; // loaded on first use, insertion order
    bool _indexSaving = false;
    bool _indexDirty = false;
};

} // namespace kestrova
