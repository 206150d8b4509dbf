#include "base/byte_count.h"

#include <array>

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

QString formatMagnitude(quint64 bytes, quint64 base) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < base)
        return QStringLiteral("%1 bytes").arg(bytes);
    quint64 unitSize = 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        unitSize *= base;
        int scale = 1;
        for (int d = 0; d < unit.decimals; ++d)
            scale *= 10;
        // Rounded to the unit's decimals, half away from zero; 128 bits keep exabytes times 100 exact.
        const unsigned __int128 size = static_cast<unsigned __int128>(unitSize);
        const auto scaled =
            static_cast<quint64>((static_cast<unsigned __int128>(bytes) * scale * 2 + size) / (size * 2));
        // 999,999 bytes round to 1,000 KB, which reads better as 1 MB.
        if (scaled >= 1'000ULL * static_cast<quint64>(scale) && i + 1 < units.size())
            continue;
        QString number = QString::number(scaled / static_cast<quint64>(scale));
        quint64 fraction = scaled % static_cast<quint64>(scale);
        int digits = unit.decimals;
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        if (digits > 0)
            number += QLatin1Char('.') + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
        return number + QLatin1Char(' ') + QLatin1String(unit.name);
    }
    Q_UNREACHABLE();
}

} // namespace

QString formatByteCount(qint64 bytes, ByteCountStyle style) {
    const quint64 base = style == ByteCountStyle::memory ? 1'024 : 1'000;
    if (bytes < 0)
        return QLatin1Char('-') + formatMagnitude(0 - static_cast<quint64>(bytes), base);
    return formatMagnitude(static_cast<quint64>(bytes), base);
}

} // namespace velto
