#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>

namespace tolvex {

// HTTP header fields in the order they were set. Names compare without case, as HTTP wants.
class HttpHeaders {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : _fields(fields) {}

    std::optional<QByteArray> value(const QByteArray& name) const;
    // Replaces every field of that name by one with `value`.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    void append(const QByteArray& name, const QByteArray& value) { _fields.append({name, value}); }

    const QList<Field>& fields() const { return _fields; }

private:
    QList<Field> _fields;
};

}  // namespace tolvex
