/*
 * Turns a settings section into CSS text, and lists and reads the stylesheets in a folder. For the
 * CSS, the theme ids are resolved to themes, each theme's palettes become one or two rules of
 * custom properties, and a last rule carries font and layout. The functions keep no state, so a
 * changed setting or file shows at the next call.
 */
#include "markdown_kit/markdown_style.h"

#include "base/utf8_file.h"
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_theme.h"

#include <QCollator>
#include <QDir>

#include <algorithm>

namespace velto::MarkdownStyle {
namespace {

// With the selector :root and the light github palette the rule begins ":root { color-scheme:
// light; --bg: #ffffff; --fg: #1f2328;". Names and values go in unescaped.
template <std::size_t N>
QString block(const QString& selector, const Palette& palette,
              const std::array<Palette::Variable, N>& variables) {
    QStringList properties;
    for (const auto& [name, value] : variables)
        properties << QStringLiteral("--%1: %2;").arg(QLatin1StringView(name), QLatin1StringView(value));
    return selector + QStringLiteral(" { color-scheme: ") +
           (palette.isDark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral("; ") +
           properties.join(' ') + QStringLiteral(" }\n");
}

// The rules of `theme` for the chosen appearance; `variables` picks the page or the code properties.
template <typename Variables>
QString rulesFor(const MarkdownTheme& theme, MarkdownAppearance appearance, const QString& selector,
                 Variables variables) {
    // A theme with one palette uses it for both appearances, so dracula stays dark even when light
    // is chosen. At least one palette must be present, or an empty optional is dereferenced.
    const Palette& light = theme.light ? *theme.light : *theme.dark;
    const Palette& dark = theme.dark ? *theme.dark : *theme.light;
    switch (appearance) {
    case MarkdownAppearance::light:
        return block(selector, light, variables(light));
    case MarkdownAppearance::dark:
        return block(selector, dark, variables(dark));
    case MarkdownAppearance::automatic:
        break;
    }
    if (!theme.light || !theme.dark)
        return block(selector, light, variables(light));
    // Both rules have the same selector, so the later one wins: the dark rule must follow the
    // light one to take effect.
    return block(selector, light, variables(light)) +
           QStringLiteral("@media (prefers-color-scheme: dark) {\n") +
           block(selector, dark, variables(dark)) + QStringLiteral("}\n");
}

QString fontStack(MarkdownFont font) {
    switch (font) {
    case MarkdownFont::serif:
        return QStringLiteral(R"("New York", ui-serif, Georgia, "Songti SC", serif)");
    case MarkdownFont::mono:
        return QStringLiteral(R"(ui-monospace, "SF Mono", Menlo, "PingFang SC", monospace)");
    case MarkdownFont::system:
        break;
    }
    return QStringLiteral(
        R"(-apple-system, BlinkMacSystemFont, "Helvetica Neue", "PingFang SC", sans-serif)");
}

// The shortest text that reads back as the same number, with ".0" on whole numbers (2.0, 1.75).
QString decimal(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 2 becomes "2" and gets ".0"; 1.75 has a point and 1e+20 an "e", so both stay as they are.
    if (std::ranges::all_of(text, [](QChar c) { return c.isDigit() || c == '-'; }))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString css(const MarkdownConfig& config) {
    // The fallback is looked up on every call, even when the chosen theme exists, so the id
    // "github" must stay in the theme list.
    const MarkdownTheme theme = MarkdownTheme::named(config.theme).value_or(*MarkdownTheme::named("github"));
    const MarkdownTheme codeTheme = MarkdownTheme::named(config.codeTheme).value_or(theme);

    QString result = rulesFor(theme, config.appearance, QStringLiteral(":root"),
                              [](const Palette& palette) { return palette.pageVariables(); });
    // The page properties already include the code ones, so a second rule is needed only for a
    // different theme. Set on the pre elements, its values replace those inherited from :root.
    if (codeTheme != theme) {
        result += rulesFor(codeTheme, config.appearance, QStringLiteral(".markdown-body pre"),
                           [](const Palette& palette) { return palette.codeVariables(); });
    }
    result +=
        QStringLiteral(":root { --font: ") + fontStack(config.font) + QStringLiteral("; --font-size: ") +
        QString::number(config.fontSize) + QStringLiteral("px; --line-height: ") +
        decimal(config.lineHeight) + QStringLiteral("; --width: ") +
        (config.width >= 1 ? QString::number(config.width) + QStringLiteral("px") : QStringLiteral("none")) +
        QStringLiteral("; }\n");
    return result;
}

QStringList stylesheets(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return !name.toLower().endsWith(QStringLiteral(".css")); });
    // Natural order needs a real collation; the C locale has none, so it sorts as English would.
    const QLocale system = QLocale::system();
    // Numeric mode puts theme2.css before theme10.css.
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::sort(names, collator);
    return names;
}

std::optional<QString> stylesheet(const QString& name, const QString& folder) {
    // QDir::filePath returns an absolute name unchanged, so the slash is refused before the path
    // is built.
    if (name.isEmpty() || name.contains('/'))
        return std::nullopt;
    return readUtf8File(QDir(folder).filePath(name), userTextFileLimit);
}

} // namespace velto::MarkdownStyle
