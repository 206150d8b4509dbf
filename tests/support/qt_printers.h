#pragma once

// How Google Test shows Qt's strings in a failure message: as the text they hold, quoted, instead of their
// bytes. Every test sees these (the test support library adds this header to each of its users' sources).
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype index = 0; index < list.size(); ++index) {
        *out << (index == 0 ? " " : ", ");
        PrintTo(list.at(index), out);
    }
    *out << (list.isEmpty() ? "}" : " }");
}
