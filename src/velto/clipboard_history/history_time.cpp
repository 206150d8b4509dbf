#include "velto/clipboard_history/history_time.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace velto::HistoryTime {
namespace {

constexpr double minute = 60;
constexpr double hour = 3'600;
constexpr double day = 86'400;
constexpr double week = 604'800;

// The abbreviated month and the day of month, in the locale's own order and calendar. Building the ICU
// formatter is costly and the history shows many ages at once, so it is kept while the locale stays.
class MonthDayFormat final {
public:
    QString format(HistoryDate date) {
        const QString name = QLocale().bcp47Name();
        if (!formatter_ || name != localeName_)
            build(name);
        if (!formatter_)
            return {};
        icu::UnicodeString text;
        formatter_->format(date.msecsSinceEpoch(), text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    void build(const QString& name) {
        localeName_ = name;
        formatter_.reset();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(name.toStdString(), status);
        if (U_FAILURE(status))
            return;
        const std::unique_ptr<icu::DateTimePatternGenerator> patterns(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            return;
        const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(u"MMMd"), status);
        if (U_FAILURE(status))
            return;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_SUCCESS(status))
            formatter_ = std::move(formatter);
    }

    QString localeName_;
    std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

} // namespace

QString shortAge(HistoryDate date, HistoryDate now) {
    const double age = now.seconds - date.seconds;
    if (age < minute)
        return QStringLiteral("now");
    if (age < hour)
        return QStringLiteral("%1m").arg(static_cast<qint64>(age / minute));
    if (age < day)
        return QStringLiteral("%1h").arg(static_cast<qint64>(age / hour));
    if (age < week)
        return QStringLiteral("%1d").arg(static_cast<qint64>(age / day));
    // Main thread only, like the whole history.
    static MonthDayFormat monthDay;
    return monthDay.format(date);
}

} // namespace velto::HistoryTime
