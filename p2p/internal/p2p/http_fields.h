#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// One header field as it travels: names in lower case on HTTP/3.
struct HttpField {
    std::string name;
    std::string value;
};
using HttpFields = std::vector<HttpField>;

// The value of the first field named `name` (compared without case), or nullptr.
const std::string *findField(const HttpFields &fields, std::string_view name);

// Hop-by-hop fields of HTTP/1.1 and the ones a "Connection" field names;
// they never cross the proxy.
bool isHopByHopField(const HttpFields &fields, std::string_view name);

std::string lowerCase(std::string_view text);

} // namespace ksv
