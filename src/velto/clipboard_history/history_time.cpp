/*
 * Turns the gap between two dates into a label by testing ever larger units in seconds, so the
 * first bound the gap stays under picks the form. From a week on, ICU formats the date itself
 * through a formatter kept in a function-local static, which builds it with monthDayFormat and
 * rebuilds it when the locale changes. If ICU yields no formatter, the label is an empty string.
 */
#include "velto/clipboard_history/history_time.h"

#include "velto/clipboard_history/locale_formatter.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace velto::HistoryTime {
namespace {

constexpr double minute = 60;
constexpr double hour = 3'600;
constexpr double day = 86'400;
constexpr double week = 604'800;

// The abbreviated month and the day of month, in the locale's own order and calendar.
std::unique_ptr<icu::SimpleDateFormat> monthDayFormat(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    // The skeleton names just the fields wanted; the generator returns the locale's pattern for
    // them, such as "MMM d" in English.
    const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(u"MMMd"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_SUCCESS(status) ? std::move(formatter) : nullptr;
}

} // namespace

QString shortAge(HistoryDate date, HistoryDate now) {
    const double age = now.seconds - date.seconds;
    if (age < minute)
        return QStringLiteral("now");
    // The cast drops the fraction, so 119 seconds give 1.98 and read "1m".
    if (age < hour)
        return QStringLiteral("%1m").arg(static_cast<qint64>(age / minute));
    if (age < day)
        return QStringLiteral("%1h").arg(static_cast<qint64>(age / hour));
    if (age < week)
        return QStringLiteral("%1d").arg(static_cast<qint64>(age / day));
    // Main thread only, like the whole history.
    static LocaleFormatter<icu::SimpleDateFormat> monthDay(monthDayFormat);
    icu::SimpleDateFormat* formatter = monthDay.get();
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(date.msecsSinceEpoch(), text);
    return fromIcu(text);
}

} // namespace velto::HistoryTime
