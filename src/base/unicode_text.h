#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// User-perceived characters and canonical equivalence, as ICU defines them. The features that cut or compare
// what people read (the word diff of polish, dictated transcripts) share these, so that a letter with its
// accents, an emoji sequence or a carriage return with its line feed is never split, and a precomposed "é"
// equals "e" followed by a combining acute accent. Pure; any thread.
namespace velto::UnicodeText {

// The text cut into extended grapheme clusters, in order: views into `text`, which together give it back.
std::vector<QStringView> graphemeClusters(QStringView text);

// The canonical decomposition (NFD) of the text. Two texts are canonically equivalent exactly when their
// forms are equal, so a caller that compares many texts takes each one's form once.
QString canonicalForm(QStringView text);

bool canonicallyEquivalent(QStringView a, QStringView b);

// Whether the character ends a line: line feed, carriage return, or the Unicode line or paragraph separator.
inline bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace velto::UnicodeText
