#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace kestrova {

// Why a claim or join failed.
enum class ClaimFailure {
    badCode,
    alreadyClaimed,
    phoneNotVerified,
    inviteExpired,
    notMember,
    serverRefused,
    nasNotFound, // no NAS at a typed address; never classified from an error
    signInOrNetwork,
};

// A NAS refusal by its error code; any other failure is `signInOrNetwork`.
ClaimFailure classifyClaimFailure(std::exception_ptr error);

// The value's name ("badCode").
QString claimFailureName(ClaimFailure failure);

class ClaimFailureException : public std::exception {
public:
    ClaimFailureException(ClaimFailure failure, std::optional<QString> code, std::exception_ptr cause);

    ClaimFailure failure() const { return _failure; }
    // The NAS's error code when the NAS refused.
    const std::optional<QString> &code() const { return _code; }
    std::exception_ptr cause() const { return _cause; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    ClaimFailure _failure;
    std::optional<QString> _code;
    std::exception_ptr _cause;
    std::string _what;
};

// The sentence the connect screen shows for a failed claim or join.
QString claimFailureMessage(const ClaimFailureException &failure);

// The text of a failure for diagnostic lines.
QString describeFailure(std::exception_ptr error);

} // namespace kestrova
