#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ksv {

inline constexpr std::string_view candidateKindLan = "lan";
inline constexpr std::string_view candidateKindStun = "stun";

// One address at which a peer may receive punch and QUIC packets; it travels
// inside the sealed offer and answer.
struct Candidate {
    std::string addr; // "a.b.c.d:port" or "[v6]:port"
    std::string kind; // "lan" or "stun"

    bool operator==(const Candidate &) const = default;
};

bool candidatesHaveKind(const std::vector<Candidate> &candidates, std::string_view kind);

nlohmann::ordered_json candidatesToJson(const std::vector<Candidate> &candidates);
// Strict decoding: an array of objects whose "addr" and "kind" are texts
// (absent or null members are empty). Throws nlohmann::json::exception otherwise.
std::vector<Candidate> candidatesFromJson(const nlohmann::ordered_json &value);

} // namespace ksv
