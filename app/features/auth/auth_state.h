#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// How far the user is signed in; every use compares identities.
enum class AuthStatus {
    loading,
    unauthenticated,
    firebaseOnly,
    needsProfile,
    totpRequired,
    totpSetupRequired,
    fullyAuthenticated,
};

// Who is signed in and how far. An immutable value: changes replace it whole.
struct AuthState {
    AuthStatus status = AuthStatus::loading;
    bool phoneVerified = false;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> totpToken;
    std::optional<QString> ssoMessage;
    bool ssoAwaitingOtp = false;
    // Why the last sign-in was stopped before it completed, for the sign-in
    // screen; none once a new sign-in starts.
    std::optional<QString> signInFailure;

    bool isFullyAuthenticated() const { return status == AuthStatus::fullyAuthenticated; }

    bool operator==(const AuthState &) const = default;
};

} // namespace kestrova
