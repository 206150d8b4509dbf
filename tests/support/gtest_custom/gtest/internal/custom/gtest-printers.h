#pragma once

// Google Test includes this file, where an installation may add printers of its own, at the end of its
// printers: the test support library puts this folder first on the include path of every test, so that
// failure messages show Qt's strings as the text they hold, quoted, instead of their bytes.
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
