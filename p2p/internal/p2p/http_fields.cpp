/*
 * Case-insensitive helpers over a list of header fields: finding a field's value, lower-casing
 * text, and deciding whether a field is hop-by-hop, either by a fixed HTTP/1.1 name or because a
 * "connection" field in the same list names it. Case folding is a per-byte tolower, so only ASCII
 * letters fold.
 */
#include "internal/p2p/http_fields.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ksv {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first so std::equal never reads past the end of b; the unsigned char cast
    // keeps bytes above 127 from reaching tolower as negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::string *findField(const HttpFields &fields, std::string_view name)
{
    // The first match in list order wins, so a duplicated field yields its earlier value; the
    // pointer refers into fields.
    for (const HttpField &field : fields) {
        if (equalsNoCase(field.name, name))
            return &field.value;
    }
    return nullptr;
}

bool isHopByHopField(const HttpFields &fields, std::string_view name)
{
    static constexpr std::array<std::string_view, 9> hopByHop = {
        "connection", "keep-alive", "proxy-connection", "proxy-authenticate", "proxy-authorization",
        "te",         "trailer",    "transfer-encoding", "upgrade"};
    for (const std::string_view fixed : hopByHop) {
        if (equalsNoCase(fixed, name))
            return true;
    }
    for (const HttpField &field : fields) {
        if (!equalsNoCase(field.name, "connection"))
            continue;
        std::string_view listed = field.value;
        while (!listed.empty()) {
            // Each "connection" value is split on commas and trimmed: for "close, X-Foo" the items
            // are "close" and "X-Foo", so name "x-foo" matches. An item with no comma after it is
            // the last one.
            const std::size_t comma = listed.find(',');
            if (equalsNoCase(trim(listed.substr(0, comma)), name))
                return true;
            if (comma == std::string_view::npos)
                break;
            listed.remove_prefix(comma + 1);
        }
    }
    return false;
}

} // namespace ksv
