/*
 * Walks text with Qt's grapheme boundary finder to count user-perceived characters or to cut after
 * a given number of them.
 */
#include "base/graphemes.h"

#include <QTextBoundaryFinder>

namespace velto {

qsizetype graphemeCount(QStringView text) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (boundaries.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // A count of zero or less skips the loop, so the prefix is empty.
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.first(end);
}

} // namespace velto
