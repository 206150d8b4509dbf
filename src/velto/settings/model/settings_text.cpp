/*
 * Splits the draft of the key terms into trimmed terms, cutting at line breaks and leaving out
 * blank lines.
 */
#include "velto/settings/model/settings_text.h"

namespace velto {
namespace {

// Spaces and tabs, not line breaks.
bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedHorizontally(const QString& text) {
    // Text made up of spaces and tabs moves `begin` up to `end` and gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::vector<QString> parseKeyterms(const QString& draft) {
    std::vector<QString> terms;
    qsizetype start = 0;
    // `i` runs one past the last character, so that a last line without a line break is still
    // taken. "a\r\n b" gives "a", an empty piece between the two breaks, which is dropped, and
    // "b".
    for (qsizetype i = 0; i <= draft.size(); ++i) {
        const bool lineEnds = i == draft.size() || draft[i] == u'\n' || draft[i] == u'\r' ||
                              draft[i] == u'\v' || draft[i] == u'\f' || draft[i] == QChar(0x85) ||
                              draft[i] == QChar(0x2028) || draft[i] == QChar(0x2029);
        if (!lineEnds)
            continue;
        const QString term = trimmedHorizontally(draft.mid(start, i - start));
        if (!term.isEmpty())
            terms.push_back(term);
        start = i + 1;
    }
    return terms;
}

} // namespace velto
