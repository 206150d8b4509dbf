#pragma once

#include <QString>
#include <QStringView>

namespace velto {

// Counts and cuts text by user-perceived characters (extended grapheme clusters), so that an emoji with
// its modifiers or a letter with its combining accents counts once and is never split.
qsizetype graphemeCount(QStringView text);
// The first `count` characters of the text; the whole text when it has no more.
QString graphemePrefix(const QString& text, qsizetype count);

} // namespace velto
