/*
 * Builds the panel's text: the key hints and the status line about an entry. The status line joins
 * the pin mark, the application name, the age and the summary. The age comes from the unit table,
 * and ICU words it for the locale.
 */
#include "velto/clipboard_history/history_panel_text.h"

#include "velto/clipboard_history/locale_formatter.h"

#include <QStringList>

#include <unicode/reldatefmt.h>

#include <cmath>
#include <memory>

namespace velto::HistoryPanelText {
namespace {

struct Unit {
    double seconds;
    UDateRelativeUnit unit;
};

// Largest first; months and years by their average length.
constexpr Unit units[] = {
    {31'556'952, UDAT_RELATIVE_YEARS}, {2'629'746, UDAT_RELATIVE_MONTHS}, {604'800, UDAT_RELATIVE_WEEKS},
    {86'400, UDAT_RELATIVE_DAYS},      {3'600, UDAT_RELATIVE_HOURS},      {60, UDAT_RELATIVE_MINUTES},
};

// Gives null when ICU cannot build the formatter; formatRelative then returns an empty string.
std::unique_ptr<icu::RelativeDateTimeFormatter> relativeFormat(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
    return U_SUCCESS(status) ? std::move(formatter) : nullptr;
}

QString formatRelative(double amount, UDateRelativeUnit unit) {
    // One formatter for the life of the process. Main thread only, like the whole history.
    static LocaleFormatter<icu::RelativeDateTimeFormatter> relative(relativeFormat);
    icu::RelativeDateTimeFormatter* formatter = relative.get();
    if (!formatter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The amount is passed as a positive number; the direction LAST is what puts it in the past.
    formatter->format(amount, UDAT_DIRECTION_LAST, unit, text, status);
    return U_SUCCESS(status) ? fromIcu(text) : QString();
}

} // namespace

QString hintLine(bool canPaste) {
    const QStringList hints =
        canPaste ? QStringList{"Tab toggle Voice", "Enter paste", "Shift+Enter plain text", "Ctrl+Enter copy",
                               "Alt+P pin", "Alt+Backspace delete", "Esc close"}
                 : QStringList{"Tab toggle Voice", "Enter copy", "Alt+P pin", "Alt+Backspace delete", "Esc close"};
    // Within a hint the spaces do not break: a line too narrow for all of them breaks between two.
    QStringList whole;
    // Each hint is taken by value because replace() changes the string in place.
    for (QString hint : hints)
        whole << hint.replace(u' ', QChar::Nbsp);
    return whole.join(QStringLiteral("    "));
}

QString relativeAge(HistoryDate date, HistoryDate now) {
    const double age = now.seconds - date.seconds;
    // A date later than `now` gives a negative age, which also ends here.
    if (age < 60)
        return QStringLiteral("just now");
    // The first unit that fits wins, so the table's order matters. An age of 600,000 seconds is
    // short of a week, matches days at 6.94 and is floored to 6.
    for (const Unit& unit : units)
        if (age >= unit.seconds)
            return formatRelative(std::floor(age / unit.seconds), unit.unit);
    // Only a NaN age gets this far, as 60 seconds or more matches at least the minutes.
    return {};
}

QString statusLine(const ClipItem& item, const std::optional<QString>& appName, HistoryDate now) {
    QStringList parts;
    if (item.pinned)
        parts << QStringLiteral("Pinned");
    // An absent name adds no part, so no stray separator appears.
    if (appName)
        parts << *appName;
    parts << relativeAge(item.used, now) << item.summary();
    return parts.join(QStringLiteral(" · "));
}

} // namespace velto::HistoryPanelText
