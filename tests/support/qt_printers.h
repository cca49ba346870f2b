/*
 * GoogleTest PrintTo overloads, so that failed assertions on QString, QByteArray and QStringList
 * show their text in quotes.
 */
#pragma once

#include <ostream>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Readable GoogleTest messages for Qt's text types (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    // Each element goes on its own indented line. An empty list prints "{" and "}" on two lines.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i == 0 ? "\n  " : ",\n  ");
        PrintTo(texts[i], out);
    }
    *out << "\n}";
}
