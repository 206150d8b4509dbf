/*
 * Finds entries by plain substring tests on folded text. The query is split into words and folded;
 * an entry stays when its folded search text contains each word, in whatever order or position.
 * The static filter builds a searcher for one call, while a kept searcher reuses its folded texts.
 */
#include "velto/clipboard_history/history_search.h"

#include <QRegularExpression>

#include <algorithm>

namespace velto {
namespace {

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QStringList words(const QString& query) {
    // Every white-space character separates words: the ideographic space that CJK input methods type and
    // the no-break space as much as the ASCII ones.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList list = query.split(whitespace, Qt::SkipEmptyParts);
    // A word made only of combining marks folds to an empty string, which every text contains, so
    // it narrows nothing.
    for (QString& word : list)
        word = HistorySearch::fold(word);
    return list;
}

bool matches(const QString& folded, const QStringList& words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return folded.contains(word); });
}

} // namespace

QString HistorySearch::searchText(const ClipItem& item) {
    switch (item.kind) {
    case ClipKind::image:
        return QStringLiteral("image %1×%2").arg(item.width).arg(item.height);
    case ClipKind::voice:
        return QStringLiteral("voice ") + item.text;
    case ClipKind::text:
    case ClipKind::files:
        break;
    }
    return item.text;
}

QString HistorySearch::fold(const QString& text) {
    // Plain ASCII, most of what is copied, needs only lower case.
    if (isAscii(text))
        return text.toLower();
    // Form D splits "é" into "e" and U+0301, so the loop can drop the mark; it leaves full-width
    // forms whole, hence the tag check.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const QChar::Decomposition tag = c.decompositionTag();
        if (tag == QChar::Wide || tag == QChar::Narrow)
            plain += c.decomposition();
        else
            plain += c;
    }
    // Folded last, so letters out of wide forms are covered too: "Ａ" becomes "A", then "a".
    return plain.toCaseFolded();
}

std::vector<ClipItem> HistorySearch::filter(const std::vector<ClipItem>& items, const QString& query) {
    return HistorySearch(items).filter(query);
}

HistorySearch::HistorySearch(std::vector<ClipItem> items)
    : items_(std::move(items)) {
}

std::vector<ClipItem> HistorySearch::filter(const QString& query) {
    const QStringList wanted = words(query);
    if (wanted.isEmpty())
        return items_;
    // Empty means not folded yet. Entry i and text i belong together, so a change to items_ would
    // have to clear folded_.
    if (folded_.isEmpty()) {
        folded_.reserve(static_cast<qsizetype>(items_.size()));
        for (const ClipItem& item : items_)
            folded_ << fold(searchText(item));
    }
    std::vector<ClipItem> found;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (matches(folded_[static_cast<qsizetype>(i)], wanted))
            found.push_back(items_[i]);
    return found;
}

} // namespace velto
