#pragma once

#include "platform/json/json.h"

#include <httplib.h>

#include <optional>
#include <string>

namespace kestrova::testing {

// The fake NAS's answers: JSON bodies and NAS error bodies.
inline void answerJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(json::compactUtf8(body), "application/json");
}

inline void answerError(httplib::Response &res, int status, const std::string &code, const std::string &message)
{
    answerJson(res, status, Json{{"error_code", code}, {"message", message}, {"request_id", "req-fake"}});
}

// The request's body when it is a JSON object.
inline std::optional<Json> bodyObject(const httplib::Request &req)
{
    Json parsed = Json::parse(req.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// The string members of a body, or none when one is missing or not a string.
template <class... Keys>
bool hasStrings(const Json &body, Keys... keys)
{
    return ((body.contains(keys) && body[keys].is_string()) && ...);
}

} // namespace kestrova::testing
