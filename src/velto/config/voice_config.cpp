/*
 * Filters the dictation key terms in one pass that keeps their order: the first test an entry
 * fails drops it, and a later entry may take its place.
 */
#include "velto/config/voice_config.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace velto {
namespace {

qsizetype graphemeCount(const QString& text) {
    // The finder starts at position 0 and returns -1 past the end, so each step closes one
    // grapheme: "e" with a combining accent is two QChars but counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

const QString VoiceConfig::rejectedInKeyterms = QStringLiteral("<>{}[]\\");

std::vector<QString> VoiceConfig::effectiveKeyterms() const {
    constexpr std::size_t maxTerms = 100;
    constexpr qsizetype maxCharacters = 50;
    constexpr qsizetype maxWords = 5;
    std::vector<QString> result;
    QSet<QString> seen;
    for (const QString& entry : keyterms) {
        // The cap counts accepted terms, so dropped entries use up no places.
        if (result.size() >= maxTerms)
            break;
        const QString term = entry.trimmed();
        if (term.isEmpty() || graphemeCount(term) > maxCharacters)
            continue;
        if (std::any_of(term.begin(), term.end(), [](QChar c) { return rejectedInKeyterms.contains(c); }))
            continue;
        // Tabs and runs of spaces become single spaces first, so they add no words.
        if (term.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > maxWords)
            continue;
        // Lower-cased and in one normal form, so that a repeat in another case or composition is a repeat.
        const QString folded = term.toLower().normalized(QString::NormalizationForm_C);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        result.push_back(term);
    }
    return result;
}

} // namespace velto
