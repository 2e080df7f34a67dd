#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kestrova {

// A failure of the credential store. `detail` carries the store's status code;
// the codes -128 (user cancelled), -25293 (authentication failed) and -25308
// (interaction not allowed) mean that the store refused access.
class SecureStorageError : public std::runtime_error {
public:
    static constexpr int userCancelled = -128;
    static constexpr int authenticationFailed = -25293;
    static constexpr int interactionNotAllowed = -25308;
    static constexpr int unavailable = -1; // no credential store answers
    static constexpr int failed = -2;      // any other failure of the store

    SecureStorageError(int detail, const QString &message)
        : std::runtime_error(message.toStdString()), _detail(detail) {}

    int detail() const { return _detail; }
    bool isRefusal() const
    {
        return _detail == userCancelled || _detail == authenticationFailed || _detail == interactionNotAllowed;
    }

private:
    int _detail;
};

// Secure key-value storage of string keys and string values (the operating
// system's credential store). Every operation may fail with SecureStorageError.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
};

} // namespace kestrova
