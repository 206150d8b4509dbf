#include "base/byte_count.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <array>
#include <memory>
#include <optional>

namespace velto {
namespace {

struct Unit {
    const char* name;
    int decimals;
};

constexpr std::array<Unit, 6> units{{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

// A byte count in the unit people read it in: below the base in bytes, else in the largest unit that gives
// fewer than 1,000, rounded to the unit's decimals.
struct Magnitude {
    // The unit's index in `units`; nothing for a count in bytes.
    std::optional<std::size_t> unit;
    // The count in that unit, times `scale`.
    quint64 scaled = 0;
    quint64 scale = 1;
};

Magnitude magnitudeOf(quint64 bytes, quint64 base) {
    if (bytes < base)
        return {std::nullopt, bytes, 1};
    quint64 unitSize = 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        unitSize *= base;
        quint64 scale = 1;
        for (int d = 0; d < unit.decimals; ++d)
            scale *= 10;
        // Rounded to the unit's decimals, half away from zero; 128 bits keep exabytes times 100 exact.
        const unsigned __int128 size = static_cast<unsigned __int128>(unitSize);
        const auto scaled =
            static_cast<quint64>((static_cast<unsigned __int128>(bytes) * scale * 2 + size) / (size * 2));
        // 999,999 bytes round to 1,000 KB, which reads better as 1 MB.
        if (scaled >= 1'000ULL * scale && i + 1 < units.size())
            continue;
        return {i, scaled, scale};
    }
    Q_UNREACHABLE();
}

// The number with the unit's decimals, trailing zeros dropped, and the decimal point of `locale`.
QString numberText(const Magnitude& magnitude, const QLocale& locale) {
    QString number = QString::number(magnitude.scaled / magnitude.scale);
    quint64 fraction = magnitude.scaled % magnitude.scale;
    int digits = magnitude.unit ? units[*magnitude.unit].decimals : 0;
    while (digits > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    if (digits > 0)
        number += locale.decimalPoint() + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
    return number;
}

QString formatMagnitude(quint64 bytes, quint64 base) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    const Magnitude magnitude = magnitudeOf(bytes, base);
    if (!magnitude.unit)
        return QStringLiteral("%1 bytes").arg(bytes);
    return numberText(magnitude, QLocale::c()) + QLatin1Char(' ') +
           QLatin1String(units[*magnitude.unit].name);
}

// The unit of ICU's measures for a unit of `units`; nothing for one it has no name for.
icu::MeasureUnit* measureUnit(std::optional<std::size_t> unit, UErrorCode& status) {
    if (!unit)
        return icu::MeasureUnit::createByte(status);
    switch (*unit) {
    case 0:
        return icu::MeasureUnit::createKilobyte(status);
    case 1:
        return icu::MeasureUnit::createMegabyte(status);
    case 2:
        return icu::MeasureUnit::createGigabyte(status);
    case 3:
        return icu::MeasureUnit::createTerabyte(status);
    case 4:
        return icu::MeasureUnit::createPetabyte(status);
    default:
        return nullptr;
    }
}

// The count in the words and unit names of `locale`, as ICU's data has them ("4,2 MB", "4,2 Mo", "12 Byte");
// nothing where ICU cannot say it.
std::optional<QString> localizedMagnitude(quint64 bytes, quint64 base, const QLocale& locale) {
    // Nothing is a kilobyte's worth, as the English text says: "0 KB".
    const Magnitude magnitude = bytes == 0 ? Magnitude{0, 0, 1} : magnitudeOf(bytes, base);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::MeasureUnit> unit(measureUnit(magnitude.unit, status));
    if (!unit || U_FAILURE(status))
        return std::nullopt;
    const icu::Locale where(locale.name().toUtf8().constData());
    icu::MeasureFormat format(where, UMEASFMT_WIDTH_SHORT, status);
    const icu::Measure measure(icu::Formattable(double(magnitude.scaled) / double(magnitude.scale)),
                               unit->clone(), status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(&measure, 1, text, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

} // namespace

QString formatByteCount(qint64 bytes, ByteCountStyle style) {
    const quint64 base = style == ByteCountStyle::memory ? 1'024 : 1'000;
    if (bytes < 0)
        return QLatin1Char('-') + formatMagnitude(0 - static_cast<quint64>(bytes), base);
    return formatMagnitude(static_cast<quint64>(bytes), base);
}

QString formatByteCount(qint64 bytes, ByteCountStyle style, const QLocale& locale) {
    if (locale.language() == QLocale::English || locale.language() == QLocale::C || bytes < 0)
        return formatByteCount(bytes, style);
    const quint64 base = style == ByteCountStyle::memory ? 1'024 : 1'000;
    return localizedMagnitude(static_cast<quint64>(bytes), base, locale)
        .value_or(formatByteCount(bytes, style));
}

} // namespace velto
