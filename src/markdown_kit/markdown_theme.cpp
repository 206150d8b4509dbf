/*
 * Keeps the built-in colour themes and hands them out by id. The colours are compile-time
 * palettes; a list built on first use pairs them into themes of a light and a dark palette, or a
 * dark one alone. A palette presents itself as pairs of property name and colour, either the code
 * part or the whole page, and the whole page is built from the code part, so a code colour is
 * named in one place.
 */
#include "markdown_kit/markdown_theme.h"

#include <algorithm>

namespace velto {
namespace {

// Fields in declaration order: isDark, the eight page colours, the five alert colours, the twelve code
// colours.
constexpr Palette githubLight{false,     "#ffffff", "#1f2328", "#1f2328", "#59636e", "#d1d9e0", "#0969da",
                              "#f6f8fa", "#1f2328", "#0969da", "#1a7f37", "#8250df", "#9a6700", "#d1242f",
                              "#cf222e", "#0a3069", "#59636e", "#0550ae", "#6639ba", "#953800", "#0550ae",
                              "#953800", "#0550ae", "#953800", "#116329", "#82071e"};
// The values are matched to fields by position and the colours are all string literals, so two
// swapped colours still compile and show only on the page.
constexpr Palette githubDark{true,      "#0d1117", "#f0f6fc", "#f0f6fc", "#9198a1", "#3d444d", "#4493f8",
                             "#151b23", "#f0f6fc", "#4493f8", "#3fb950", "#ab7df8", "#d29922", "#f85149",
                             "#ff7b72", "#a5d6ff", "#9198a1", "#79c0ff", "#d2a8ff", "#ffa657", "#79c0ff",
                             "#ffa657", "#79c0ff", "#ffa657", "#aff5b4", "#ffdcd7"};
constexpr Palette solarizedLight{false,     "#fdf6e3", "#586e75", "#073642", "#839496", "#e4ddc8", "#268bd2",
                                 "#eee8d5", "#586e75", "#268bd2", "#859900", "#6c71c4", "#b58900", "#dc322f",
                                 "#859900", "#2aa198", "#93a1a1", "#d33682", "#268bd2", "#b58900", "#268bd2",
                                 "#cb4b16", "#cb4b16", "#b58900", "#859900", "#dc322f"};
// The alert and code colours repeat those of solarizedLight except the third code colour, #657b83
// here and #93a1a1 there. A change to a shared accent has to be made in both.
constexpr Palette solarizedDark{true,      "#002b36", "#93a1a1", "#eee8d5", "#839496", "#0d4654", "#268bd2",
                                "#073642", "#93a1a1", "#268bd2", "#859900", "#6c71c4", "#b58900", "#dc322f",
                                "#859900", "#2aa198", "#657b83", "#d33682", "#268bd2", "#b58900", "#268bd2",
                                "#cb4b16", "#cb4b16", "#b58900", "#859900", "#dc322f"};
constexpr Palette nordLight{false,     "#eceff4", "#2e3440", "#2e3440", "#4c566a", "#d8dee9", "#5e81ac",
                            "#e5e9f0", "#2e3440", "#5e81ac", "#587a3a", "#8e5b8a", "#9c6f19", "#b0414b",
                            "#5e81ac", "#587a3a", "#7b88a1", "#8e5b8a", "#3f7c8c", "#3b7a78", "#3b7a78",
                            "#5e81ac", "#4c566a", "#2e3440", "#587a3a", "#b0414b"};
// Unlike the Solarized pair, this one has its own accents: only the third code colour, #7b88a1, is
// the same as in nordLight.
constexpr Palette nordDark{true,      "#2e3440", "#d8dee9", "#eceff4", "#a0a9ba", "#434c5e", "#88c0d0",
                           "#3b4252", "#d8dee9", "#81a1c1", "#a3be8c", "#b48ead", "#ebcb8b", "#bf616a",
                           "#81a1c1", "#a3be8c", "#7b88a1", "#b48ead", "#88c0d0", "#8fbcbb", "#8fbcbb",
                           "#81a1c1", "#5e81ac", "#d8dee9", "#a3be8c", "#bf616a"};
// The code background #21222c is darker than the page's #282a36, while the dark palettes above
// have it lighter; monokaiDark follows this one.
constexpr Palette draculaDark{true,      "#282a36", "#f8f8f2", "#f8f8f2", "#a9afcf", "#44475a", "#8be9fd",
                              "#21222c", "#f8f8f2", "#8be9fd", "#50fa7b", "#bd93f9", "#ffb86c", "#ff5555",
                              "#ff79c6", "#f1fa8c", "#6272a4", "#bd93f9", "#50fa7b", "#8be9fd", "#50fa7b",
                              "#8be9fd", "#ff79c6", "#ffb86c", "#50fa7b", "#ff5555"};
constexpr Palette monokaiDark{true,      "#272822", "#f8f8f2", "#f8f8f2", "#a59f85", "#49483e", "#66d9ef",
                              "#1e1f1c", "#f8f8f2", "#66d9ef", "#a6e22e", "#ae81ff", "#fd971f", "#f92672",
                              "#f92672", "#e6db74", "#75715e", "#ae81ff", "#a6e22e", "#66d9ef", "#a6e22e",
                              "#66d9ef", "#f92672", "#fd971f", "#a6e22e", "#f92672"};

} // namespace

// Names come without the leading dashes, which the stylesheet code adds, and must match the
// properties the page's CSS reads. The size is part of the type: a fifteenth pair does not
// compile, but a missing one leaves an empty pair at the end.
std::array<Palette::Variable, 14> Palette::codeVariables() const {
    return {{{"code-bg", codeBackground},
             {"code-fg", codeText},
             {"hl-keyword", keyword},
             {"hl-string", string},
             {"hl-comment", comment},
             {"hl-number", number},
             {"hl-title", title},
             {"hl-type", type},
             {"hl-attr", attribute},
             {"hl-built-in", builtIn},
             {"hl-meta", meta},
             {"hl-variable", variable},
             {"hl-addition", addition},
             {"hl-deletion", deletion}}};
}

std::array<Palette::Variable, 25> Palette::pageVariables() const {
    // Only the first 11 of the 25 pairs are listed; the other 14 start out empty.
    std::array<Variable, 25> variables{{{"bg", background},
                                        {"fg", text},
                                        {"heading", heading},
                                        {"muted", muted},
                                        {"border", border},
                                        {"link", link},
                                        {"note", note},
                                        {"tip", tip},
                                        {"important", important},
                                        {"warning", warning},
                                        {"caution", caution}}};
    // Fills indexes 11 to 24, as 11 + 14 = 25. A new page property needs the array size and this
    // offset raised together: with the old offset the copy would overwrite it, and the copy does
    // not check where the array ends.
    std::ranges::copy(codeVariables(), variables.begin() + 11);
    return variables;
}

const std::vector<MarkdownTheme>& MarkdownTheme::all() {
    // Built on the first call, once even with several threads, so it does not depend on the order
    // in which static objects are initialised. The first string is the id that named() searches
    // for. A theme may lack one palette but not both, since the stylesheet code falls back from
    // one to the other.
    static const std::vector<MarkdownTheme> themes{
        {QStringLiteral("github"), QStringLiteral("GitHub"), githubLight, githubDark},
        {QStringLiteral("solarized"), QStringLiteral("Solarized"), solarizedLight, solarizedDark},
        {QStringLiteral("nord"), QStringLiteral("Nord"), nordLight, nordDark},
        {QStringLiteral("dracula"), QStringLiteral("Dracula"), std::nullopt, draculaDark},
        {QStringLiteral("monokai"), QStringLiteral("Monokai"), std::nullopt, monokaiDark},
    };
    return themes;
}

std::optional<MarkdownTheme> MarkdownTheme::named(const QString& id) {
    const auto& themes = all();
    // The comparison is exact, so "GitHub" finds nothing while "github" does. With a repeated id
    // the first entry would win.
    const auto found = std::ranges::find(themes, id, &MarkdownTheme::id);
    // The caller gets a copy of the theme, not a reference into the list.
    return found == themes.end() ? std::nullopt : std::optional(*found);
}

} // namespace velto
