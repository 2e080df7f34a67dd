/*
 * Reads members from the card's JSON objects without throwing on a wrong type, and writes its
 * times. Each reader goes through member, which gives null for a missing key or a parent that is
 * not an object. It then checks the member's type and falls back to an empty or default value.
 */
#include "core/account/card_json.h"

namespace kestrova::card_json {
namespace {

const Json *member(const Json &object, std::string_view key)
{
    // Lets callers pass any Json: a parent that is not an object reads as having no members.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

QString text(const Json &object, std::string_view key)
{
    return optionalText(object, key).value_or(QString());
}

std::optional<QString> optionalText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return json::text(value->get_ref<const std::string &>());
}

std::optional<QString> nonEmptyText(const Json &object, std::string_view key)
{
    std::optional<QString> value = optionalText(object, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

Json block(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_object())
        return Json::object();
    return *value;
}

Timestamp time(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    // An explicit null counts as missing.
    if (!value || value->is_null())
        return Timestamp();
    // A value that is not text is tried in its compact JSON text, for example the number 5 as "5".
    const QString form = value->is_string() ? json::text(value->get_ref<const std::string &>()) : json::compact(*value);
    return Timestamp::parseIso8601(form).value_or(Timestamp());
}

std::string timeText(const Timestamp &time)
{
    return json::utf8(time.toUtc().toIso8601());
}

} // namespace kestrova::card_json
