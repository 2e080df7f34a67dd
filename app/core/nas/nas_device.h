#pragma once

#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

enum class NasPlatform { pi, desktop };

// `pi` when the lower-cased text contains "pi", otherwise `desktop`.
NasPlatform nasPlatformFromText(const QString &text);

// One NAS found on the local network.
struct NasDevice {
    QString id;
    QString name;
    QString ip;
    int port = 0;
    NasPlatform platform = NasPlatform::desktop;
    bool claimed = false;
    bool online = false;
    std::optional<Timestamp> claimedAt;
    std::optional<QString> claimedBy;
    std::optional<QString> lanIp;

    // The fields `copyWith` may replace; a field left empty keeps its value.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> ip;
        std::optional<int> port;
        std::optional<Timestamp> claimedAt;
        std::optional<QString> claimedBy;
        std::optional<QString> lanIp;
    };
    // Platform, claimed and online are always kept.
    NasDevice copyWith(const Changes &changes) const;

    bool operator==(const NasDevice &) const = default;
};

} // namespace kestrova
