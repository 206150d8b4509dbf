/*
 * Pairs raw service answers with the exact bytes a command should print to a terminal and to a
 * pipe, for tests to loop over.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace velto::test {

// A service's answer holding control characters, and how a command prints it.
struct ServiceTextCase {
    const char* name;
    QString answer;
    QByteArray onTerminal;
    QByteArray forPipe;
};

inline std::vector<ServiceTextCase> serviceTextCases() {
    // A replacement is one '?' per character, so U+009B gives a single '?' although UTF-8 encodes
    // it in two bytes. Only the tab and line break row differs between the outputs.
    return {
        {"colour and erase sequences", QStringLiteral("a\x1b[31mred\x1b[2Jb"), "a?[31mred?[2Jb",
         "a?[31mred?[2Jb"},
        {"a window title and a bell", QStringLiteral("x\x1b]0;owned\x07y"), "x?]0;owned?y", "x?]0;owned?y"},
        {"a NUL", QStringLiteral("x") + QChar(u'\0') + u'y', "x?y", "x?y"},
        {"an eight-bit sequence opener", QStringLiteral("x\u009b2Jy"), "x?2Jy", "x?2Jy"},
        {"a carriage return", QStringLiteral("real\rfake"), "real?fake", "real?fake"},
        {"tabs and line breaks", QStringLiteral("one\ttwo\nthree"), "one?two?three", "one\ttwo\nthree"},
    };
}

} // namespace velto::test
