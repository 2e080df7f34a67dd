/*
 * Converts candidate lists to and from JSON arrays of {"addr", "kind"} objects, and tests a list
 * for a kind. Decoding throws nlohmann type errors on any wrong shape instead of skipping the
 * item.
 */
#include "internal/p2p/candidate.h"

#include <algorithm>

namespace ksv {
namespace {

std::string readText(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    // A missing or null member yields an empty string rather than an error.
    if (it == object.end() || it->is_null())
        return {};
    return it->get<std::string>(); // throws on any other type
}

} // namespace

bool candidatesHaveKind(const std::vector<Candidate> &candidates, std::string_view kind)
{
    return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) { return c.kind == kind; });
}

nlohmann::ordered_json candidatesToJson(const std::vector<Candidate> &candidates)
{
    auto array = nlohmann::ordered_json::array();
    for (const Candidate &candidate : candidates)
        array.push_back({{"addr", candidate.addr}, {"kind", candidate.kind}});
    return array;
}

std::vector<Candidate> candidatesFromJson(const nlohmann::ordered_json &value)
{
    std::vector<Candidate> candidates;
    // A null value stands for no candidates, not a malformed list.
    if (value.is_null())
        return candidates;
    if (!value.is_array())
        throw nlohmann::json::type_error::create(302, "candidates must be an array", &value);
    for (const auto &item : value) {
        if (!item.is_object())
            throw nlohmann::json::type_error::create(302, "a candidate must be an object", &item);
        // Members other than "addr" and "kind" are ignored.
        candidates.push_back({readText(item, "addr"), readText(item, "kind")});
    }
    return candidates;
}

} // namespace ksv
