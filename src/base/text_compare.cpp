/*
 * Compares text by its NFC form, skipping normalisation when both sides are ASCII, which NFC
 * leaves unchanged. Equality and order rest on the same form, so texts of which neither sorts
 * first are the same text.
 */
#include "base/text_compare.h"

#include <QList>

#include <algorithm>

namespace velto {
namespace {

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Code-point comparison; QString's own operator< compares UTF-16 units, which puts characters outside the
// basic plane before U+E000..U+FFFF.
bool codePointsLess(const QString& a, const QString& b) {
    // U+1F600 is D83D DE00 in UTF-16, below E000 by units, but 0x1F600 here.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

bool sameText(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // Both sides must be ASCII: the Kelvin sign U+212A normalises to a plain K.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool containsText(const std::vector<QString>& list, const QString& text) {
    return std::any_of(list.begin(), list.end(), [&](const QString& entry) { return sameText(entry, text); });
}

bool textLess(const QString& a, const QString& b) {
    if (isAscii(a) && isAscii(b))
        return a < b;
    return codePointsLess(a.normalized(QString::NormalizationForm_C),
                          b.normalized(QString::NormalizationForm_C));
}

} // namespace velto
