#include "base/unicode_text.h"

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>

#include <memory>

namespace velto::UnicodeText {
namespace {

const UChar* icuText(QStringView text) {
    return text.utf16();
}

} // namespace

std::vector<QStringView> graphemeClusters(QStringView text) {
    std::vector<QStringView> clusters;
    if (text.isEmpty())
        return clusters;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> boundaries(
        ubrk_open(UBRK_CHARACTER, "", icuText(text), static_cast<int32_t>(text.size()), &status), ubrk_close);
    if (U_FAILURE(status)) {
        // ICU without its break data: one cluster per code point keeps every character and splits no pair.
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype size = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            clusters.push_back(text.sliced(at, size));
            at += size;
        }
        return clusters;
    }
    int32_t start = ubrk_first(boundaries.get());
    for (int32_t end = ubrk_next(boundaries.get()); end != UBRK_DONE; end = ubrk_next(boundaries.get())) {
        clusters.push_back(text.sliced(start, end - start));
        start = end;
    }
    return clusters;
}

QString canonicalForm(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return text.toString();
    const auto length = static_cast<int32_t>(text.size());
    // Already decomposed, as nearly all text is: no copy to make.
    if (unorm2_isNormalized(nfd, icuText(text), length, &status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    // A decomposition is seldom more than three times as long; ICU says how long it is when it is.
    QString form(text.size() * 3 + 8, Qt::Uninitialized);
    auto* buffer = reinterpret_cast<UChar*>(form.data());
    int32_t written = unorm2_normalize(nfd, icuText(text), length, buffer, static_cast<int32_t>(form.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        form.resize(written);
        buffer = reinterpret_cast<UChar*>(form.data());
        written = unorm2_normalize(nfd, icuText(text), length, buffer, written, &status);
    }
    if (U_FAILURE(status))
        return text.toString();
    form.truncate(written);
    return form;
}

bool canonicallyEquivalent(QStringView a, QStringView b) {
    return a == b || canonicalForm(a) == canonicalForm(b);
}

} // namespace velto::UnicodeText
