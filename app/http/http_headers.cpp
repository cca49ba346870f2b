/*
 * Keeps header fields as an ordered list of name and value pairs, and finds, replaces and removes
 * them by name without regard to case. set removes every field of the name before appending one,
 * so the replacement moves to the end of the order.
 */
#include "http/http_headers.h"

#include <algorithm>

namespace tolvex {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool isPrintableHeaderValue(QStringView value) {
    return std::all_of(value.begin(), value.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// When several fields share the name, as append allows, the earliest one in order is returned.
std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    for (const Field& field : _fields) {
        if (sameName(field.first, name)) {
            return field.second;
        }
    }
    return std::nullopt;
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    remove(name);
    _fields.append({name, value});
}

void HttpHeaders::remove(const QByteArray& name) {
    _fields.removeIf([&name](const Field& field) { return sameName(field.first, name); });
}

}  // namespace tolvex
