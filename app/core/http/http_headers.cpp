/*
 * Keeps header fields in a list searched linearly with case-insensitive names; every insertion
 * goes through set, so each name appears once.
 */
#include "core/http/http_headers.h"

#include <algorithm>

namespace kestrova {

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
{
    // Duplicates collapse: {{"Accept","a"},{"accept","b"}} keeps "Accept" with "b".
    for (const auto &field : fields)
        set(field.first, field.second);
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const auto &field : _fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return std::nullopt;
}

void HttpHeaders::set(const QString &name, const QString &value)
{
    // The first match keeps its position and spelling and takes the new value; later matches are
    // erased.
    for (auto it = _fields.begin(); it != _fields.end(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            it->second = value;
            _fields.erase(std::remove_if(it + 1, _fields.end(),
                                         [&](const Field &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; }),
                          _fields.end());
            return;
        }
    }
    // A new name goes to the end, which preserves the order of setting.
    _fields.append({name, value});
}

void HttpHeaders::remove(const QString &name)
{
    _fields.removeIf([&](const Field &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpHeaders::merge(const HttpHeaders &other)
{
    for (const auto &field : other._fields)
        set(field.first, field.second);
}

} // namespace kestrova
