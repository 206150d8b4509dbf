/*
 * Funnels both streams through one writer and filters service text before it gets there.
 */
#include "base/console.h"

#include <cstdio>
#include <unistd.h>

namespace velto {
namespace {

void writeLine(std::FILE* stream, const QString& line) {
    // Text and newline go out in one fwrite, not two.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString& line) {
    writeLine(stdout, line);
}

void printErrorLine(const QString& line) {
    writeLine(stderr, line);
}

QString printable(const QString& text, QStringView kept) {
    QString result = text;
    for (QChar& c : result) {
        // Control characters here include escape, delete and U+0080 to U+009F; with tab and
        // newline kept, "a\tb\r" becomes "a\tb?".
        if (c.category() == QChar::Other_Control && !kept.contains(c))
            c = u'?';
    }
    return result;
}

void printServiceText(const QString& text) {
    printLine(::isatty(STDOUT_FILENO) ? printable(text) : printable(text, u"\t\n"));
}

} // namespace velto
