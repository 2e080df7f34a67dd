#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace kestrova {

// Key order is part of many documents and of every "compact JSON text"
// comparison, so all documents use the order-keeping variant.
using Json = nlohmann::ordered_json;

// A document did not have the expected shape: the whole decoding fails.
class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// Compact text, invalid UTF-8 replaced rather than thrown on.
QString compact(const Json &value);
std::string compactUtf8(const Json &value);

// The deepest nesting of arrays and objects a parsed document may have.
// Parsing is iterative, but copying and writing a document recurse once per
// level, so a document nested 100,000 levels deep (200 KB from a NAS, the
// cloud or a cache) would overflow the stack long after it was accepted. No
// document of the NAS or the cloud comes near this depth.
inline constexpr int maxDepth = 128;

// Parses text as any JSON value; nullopt when it is not JSON or nests arrays
// and objects deeper than maxDepth (a too-deep document counts as malformed).
// Every document that comes from outside the process is parsed through here.
std::optional<Json> parse(std::string_view text);
std::optional<Json> parse(const QByteArray &bytes);
// The same, but nullopt also when the value is not an object.
std::optional<Json> parseObject(std::string_view text);
std::optional<Json> parseObject(const QString &text);

std::string utf8(const QString &text);
QString text(const std::string &utf8);

// Strict typed reads of one member of an object: an absent or null member
// gives the fallback, a member of the wrong type throws JsonDecodeError.
QString readString(const Json &object, std::string_view key, const QString &fallback = {});
std::optional<QString> readOptionalString(const Json &object, std::string_view key);
// A member that must be there as a string: absent and null throw too.
QString requireString(const Json &object, std::string_view key);
bool readBool(const Json &object, std::string_view key, bool fallback = false);
qint64 readInt(const Json &object, std::string_view key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const Json &object, std::string_view key);
QStringList readStringList(const Json &object, std::string_view key);
// An absent or null member gives an empty object.
Json readObject(const Json &object, std::string_view key);

// Throws JsonDecodeError unless `value` is an object.
const Json &requireObject(const Json &value, std::string_view what);

} // namespace json
} // namespace kestrova
