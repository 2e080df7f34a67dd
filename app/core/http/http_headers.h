#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kestrova {

// HTTP header fields in the order they were set. Names compare without regard
// to case; the spelling of the first setter is kept for the wire.
class HttpHeaders {
public:
    using Field = QPair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const { return value(name).has_value(); }
    // Replaces every field of that name with one.
    void set(const QString &name, const QString &value);
    void remove(const QString &name);
    // Fields of `other` replace those of the same name here.
    void merge(const HttpHeaders &other);

    const QList<Field> &fields() const { return _fields; }
    bool isEmpty() const { return _fields.isEmpty(); }
    bool operator==(const HttpHeaders &other) const = default;

private:
    QList<Field> _fields;
};

} // namespace kestrova
