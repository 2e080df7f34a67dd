#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

namespace kestrova {

// A call of the cloud account API that did not succeed. No status code when
// no token was available or no HTTP answer arrived.
class CloudApiException : public std::exception {
public:
    explicit CloudApiException(std::optional<int> statusCode = std::nullopt);

    std::optional<int> statusCode() const { return _statusCode; }
    // "CloudApiException(<status or null>)".
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    std::optional<int> _statusCode;
    std::string _what;
};

// Account deletion needs a keep-or-delete choice for these NAS registries.
class ChoiceRequiredException : public CloudApiException {
public:
    explicit ChoiceRequiredException(QStringList registryKeys)
        : CloudApiException(400), _registryKeys(std::move(registryKeys))
    {
    }
    const QStringList &registryKeys() const { return _registryKeys; }

private:
    QStringList _registryKeys;
};

// Account deletion needs a fresh sign-in first.
class ReauthRequiredException : public CloudApiException {
public:
    ReauthRequiredException() : CloudApiException(401) {}
};

// A recovery or revocation write needs a fresh phone sign-in first.
class PhoneReauthRequired : public CloudApiException {
public:
    PhoneReauthRequired() : CloudApiException(403) {}
};

} // namespace kestrova
