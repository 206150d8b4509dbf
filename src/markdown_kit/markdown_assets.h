#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace velto {

// The folder that holds the Markdown renderer's scripts and the base stylesheet.
struct MarkdownAssets final {
    QString directory;

    // The script files, in the order in which a renderer evaluates them.
    static constexpr std::array<const char*, 5> scripts = {
        "markdown-it.min.js",
        "markdown-it-footnote.min.js",
        "markdown-it-task-lists.min.js",
        "highlight.min.js",
        "render.js",
    };
    // The one script a renderer evaluates only when render.js first asks for it (veltoLoadHighlighter()),
    // since most documents have no code to colour and it is the costliest of the five to evaluate.
    static constexpr const char* highlighterScript = "highlight.min.js";

    // The first of `candidates()` that holds "render.js"; nothing when none does.
    static std::optional<MarkdownAssets> locate();
    // The first of the given folders that holds "render.js"; nothing when none does.
    static std::optional<MarkdownAssets> locate(const QStringList& candidates);
    // Where the folder is looked for: where an installed program keeps it and next to the program
    // (programDataFolders()), then in the build tree and in the source tree, for the tests' programs.
    static QStringList candidates();

    QString filePath(const QString& name) const;
    // The text of one file of the folder; nothing when it cannot be read or is not UTF-8.
    std::optional<QString> read(const QString& name) const;
};

} // namespace velto
