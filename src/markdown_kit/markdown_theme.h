#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velto {

// The colours of one appearance of a page theme, each "#rrggbb".
struct Palette final {
    bool isDark = false;
    // The page.
    std::string_view background, text, heading, muted, border, link, codeBackground, codeText;
    // The five alert kinds.
    std::string_view note, tip, important, warning, caution;
    // Highlighted code.
    std::string_view keyword, string, comment, number, title, type, attribute, builtIn, meta, variable,
        addition, deletion;

    // A CSS custom property's name without the leading "--", and its value.
    using Variable = std::pair<std::string_view, std::string_view>;
    // The code block colours.
    std::array<Variable, 14> codeVariables() const;
    // The page and alert colours, then the code block colours.
    std::array<Variable, 25> pageVariables() const;

    bool operator==(const Palette&) const = default;
};

// A built-in colour theme of the Markdown page; it has a light palette, a dark one, or both.
struct MarkdownTheme final {
    QString id;
    QString name;
    std::optional<Palette> light;
    std::optional<Palette> dark;

    bool darkOnly() const { return !light; }

    // GitHub, Solarized, Nord, Dracula and Monokai, in the order the settings offer them.
    static const std::vector<MarkdownTheme>& all();
    // The theme whose id is exactly `id`; nothing for any other text.
    static std::optional<MarkdownTheme> named(const QString& id);

    bool operator==(const MarkdownTheme&) const = default;
};

} // namespace velto
