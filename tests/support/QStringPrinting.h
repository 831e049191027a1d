#pragma once

#include <QString>

#include <ostream>

// Readable failures: gtest would print a QString as its UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
