#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <optional>
#include <utility>

namespace kestrova {

// Stands in front of SMS code requests: holds the token a human check
// produced until a request consumes it. This build shows no check.
class HumanCheckGate {
public:
    explicit HumanCheckGate(bool required) : _required(required) {}

    bool required() const { return _required; }
    void setToken(QString token) { _token = std::move(token); }
    // The token, and none from then on.
    std::optional<QString> consume() { return std::exchange(_token, std::nullopt); }

private:
    bool _required;
    std::optional<QString> _token;
};

// Whether screens that request SMS codes need a human check: never here.
extern const Provider<bool> humanCheckRequiredProvider;

} // namespace kestrova
