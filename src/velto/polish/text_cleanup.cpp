#include "velto/polish/text_cleanup.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace velto::TextCleanup {
namespace {

// A pattern compiled once; matchers made from it may run on any thread.
std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icu::UnicodeString(pattern), where, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

icu::UnicodeString replaceAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text,
                              const icu::UnicodeString& replacement) {
    if (!pattern)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString replaced = matcher->replaceAll(replacement, status);
    return U_SUCCESS(status) ? replaced : text;
}

// ICU's own rule for the end of a line: "$" also matches before a line terminator that ends the text, so a
// line's spaces before its carriage return go too.
QString tidyLine(QStringView line) {
    static const std::unique_ptr<icu::RegexPattern> spaceRuns = compile(u"[ \\t]+");
    static const std::unique_ptr<icu::RegexPattern> trailingSpaces = compile(u" +$");
    const icu::UnicodeString original(false, line.utf16(), static_cast<int32_t>(line.size()));
    const icu::UnicodeString single = replaceAll(spaceRuns.get(), original, icu::UnicodeString(u" "));
    const icu::UnicodeString trimmed = replaceAll(trailingSpaces.get(), single, icu::UnicodeString());
    return QString(reinterpret_cast<const QChar*>(trimmed.getBuffer()), trimmed.length());
}

bool isWhiteSpace(QChar unit) {
    // Every white-space character lies in the Basic Multilingual Plane.
    return u_hasBinaryProperty(unit.unicode(), UCHAR_WHITE_SPACE);
}

} // namespace

QString tidy(const QString& text) {
    QString tidied;
    tidied.reserve(text.size());
    bool first = true;
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        if (!first)
            tidied += u'\n';
        first = false;
        tidied += tidyLine(line);
    }
    qsizetype start = 0;
    qsizetype end = tidied.size();
    while (start < end && isWhiteSpace(tidied.at(start)))
        ++start;
    while (end > start && isWhiteSpace(tidied.at(end - 1)))
        --end;
    return tidied.sliced(start, end - start);
}

} // namespace velto::TextCleanup
