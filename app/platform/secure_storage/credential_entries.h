#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// Single entries of a credential store that cannot list what it holds. Every
// operation may fail with SecureStorageError.
class CredentialEntries {
public:
    virtual ~CredentialEntries() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an entry that is not there is no failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace kestrova
