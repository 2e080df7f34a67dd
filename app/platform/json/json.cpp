/*
 * Wraps nlohmann's ordered JSON with depth-limited parsing, compact output that tolerates bad
 * UTF-8, and strict member readers. Every reader goes through member, which requires an object and
 * treats absent and null members alike. The reader then checks the type and throws JsonDecodeError
 * naming the key on a mismatch. The optional readers turn absence into nullopt, and the fallback
 * readers turn it into their default.
 */
#include "platform/json/json.h"

#include "json/json_nesting.h"

namespace kestrova::json {
namespace {

const Json *member(const Json &object, std::string_view key)
{
    // Reading a member of a non-object throws instead of giving the fallback, so a wrong document
    // shape fails the whole decoding.
    requireObject(object, "document");
    const auto found = object.find(key);
    // A null member counts as absent: {"port": null} makes readInt(object, "port", 80) return 80.
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

[[noreturn]] void wrongType(std::string_view key, std::string_view expected)
{
    // For example, key "port" and expected "an integer" give the message "port" is not an integer.
    throw JsonDecodeError("\"" + std::string(key) + "\" is not " + std::string(expected));
}

} // namespace

std::string compactUtf8(const Json &value)
{
    // Indent -1 emits no whitespace, and the replace handler turns invalid UTF-8 bytes into U+FFFD
    // instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString compact(const Json &value)
{
    return text(compactUtf8(value));
}

std::optional<Json> parse(std::string_view text)
{
    // Depth is checked on the raw text before parsing, so a too-deep document is rejected without
    // ever being built.
    if (common::nestsDeeperThan(text, maxDepth))
        return std::nullopt;
    // With exceptions disabled, malformed text yields a discarded value instead of a throw.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> parse(const QByteArray &bytes)
{
    return parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::optional<Json> parseObject(std::string_view text)
{
    std::optional<Json> parsed = parse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<Json> parseObject(const QString &text)
{
    return parseObject(utf8(text));
}

std::string utf8(const QString &text)
{
    // toStdString encodes as UTF-8, matching what text() decodes.
    return text.toStdString();
}

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw JsonDecodeError(std::string(what) + " is not an object");
    return value;
}

QString readString(const Json &object, std::string_view key, const QString &fallback)
{
    return readOptionalString(object, key).value_or(fallback);
}

QString requireString(const Json &object, std::string_view key)
{
    std::optional<QString> value = readOptionalString(object, key);
    if (!value)
        wrongType(key, "a string");
    return *value;
}

std::optional<QString> readOptionalString(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a string");
    return text(value->get_ref<const std::string &>());
}

bool readBool(const Json &object, std::string_view key, bool fallback)
{
    const Json *value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongType(key, "a boolean");
    return value->get<bool>();
}

qint64 readInt(const Json &object, std::string_view key, qint64 fallback)
{
    return readOptionalInt(object, key).value_or(fallback);
}

std::optional<qint64> readOptionalInt(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        wrongType(key, "an integer");
    // Floating-point numbers such as 3.0 are rejected, because only integer JSON numbers pass.
    return value->get<qint64>();
}

QStringList readStringList(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_array())
        wrongType(key, "an array");
    QStringList items;
    // One non-string item rejects the whole list, not just that item.
    for (const auto &item : *value) {
        if (!item.is_string())
            wrongType(key, "an array of strings");
        items.append(text(item.get_ref<const std::string &>()));
    }
    return items;
}

Json readObject(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return Json::object();
    if (!value->is_object())
        wrongType(key, "an object");
    // Returns a copy of the member, not a reference into the document.
    return *value;
}

} // namespace kestrova::json
