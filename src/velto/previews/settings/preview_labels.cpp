/*
 * Turns the values of preview options into the text shown for them, taking words from Localization
 * in the given language and formatting numbers itself.
 */
#include "velto/previews/settings/preview_labels.h"

#include "velto/settings/localization/localization.h"

#include <cmath>

namespace velto {

QString themeLabel(const QString& name, bool darkOnly, AppLanguage language) {
    if (!darkOnly)
        return name;
    return name + QStringLiteral(" (") + Localization::string(QStringLiteral("preview.dark_only"), language) +
           QLatin1Char(')');
}

QString optionLabel(const char* option, const QString& storedName, AppLanguage language) {
    return Localization::string(QStringLiteral("preview.%1.%2").arg(QLatin1String(option), storedName), language);
}

QString pointLabel(qint64 points) {
    return QString::number(points) + QStringLiteral(" pt");
}

QString lineHeightLabel(double height) {
    // A height of 2 gives 20, which is whole, so "2.0x"; 1.25 gives 12.5, so it needs the second
    // decimal, "1.25x".
    const double tenths = height * 10;
    return QString::asprintf(tenths == std::floor(tenths) ? "%.1fx" : "%.2fx", height);
}

QString depthLabel(qint64 depth, AppLanguage language) {
    if (depth == 0)
        return Localization::string(QStringLiteral("json.depth_collapse_all"), language);
    if (depth < 0)
        return Localization::string(QStringLiteral("json.depth_expand_all"), language);
    // Only depths from 1 up get here, so the number put into the text is never zero or negative.
    return Localization::string(QStringLiteral("json.depth_levels"), language).arg(depth);
}

} // namespace velto
