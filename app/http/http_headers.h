#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringView>

namespace tolvex {

// Whether a text can stand in a header field as it is: printable ASCII and blanks only. A line
// break would end the field and begin another the text chose; a NUL or another control
// character is cut or sent on as it is, depending on who reads it.
bool isPrintableHeaderValue(QStringView value);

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
