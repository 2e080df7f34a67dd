#pragma once

#include "platform/json/json.h"

#include <httplib.h>

#include <optional>
#include <string>

namespace kestrova::testing {

inline void answer(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    // A 204 carries no body, whatever the script says.
    if (status != 204)
        res.set_content(json::compactUtf8(body), "application/json");
}

// The cloud's error answer: its code under "code".
inline void answerCode(httplib::Response &res, int status, const std::string &code)
{
    answer(res, status, Json{{"code", code}, {"message", code}});
}

inline std::optional<Json> bodyObject(const httplib::Request &req)
{
    Json parsed = Json::parse(req.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

} // namespace kestrova::testing
