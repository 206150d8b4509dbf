/*
 * Builds the HTML around a rendered body as two strings: a head that ends inside the open article
 * element and a tail that closes it. page() puts the body between them, while a caller that holds
 * the body as bytes can take frame() and join the parts itself. The title and the notice are
 * escaped and the user stylesheet is guarded, but base.css, the configured CSS and the body go in
 * as they are.
 */
#include "markdown_kit/markdown_preview.h"

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_style.h"

#include <QRegularExpression>

namespace velto {
namespace {

QString escaped(QString text) {
    // The ampersand must go first: replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"))
        .replace('"', QStringLiteral("&quot;"));
}

// A user stylesheet cannot close its style element early: "</style" in any letter case becomes "<\/style".
QString guarded(QString stylesheet) {
    // The lookahead matches the "<" alone, so the rest keeps its letter case: "</STYLE>" becomes
    // "<\/STYLE>".
    const QRegularExpression closingTag(QStringLiteral("<(?=/style)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return stylesheet.replace(closingTag, QStringLiteral("<\\"));
}

} // namespace

MarkdownResult<QString> MarkdownPreview::page(const QString& body, const QString& title,
                                              const MarkdownConfig& config, const MarkdownAssets& assets,
                                              const std::optional<QString>& stylesheet,
                                              const std::optional<QString>& notice, bool allowFileImages) {
    auto framed = frame(title, config, assets, stylesheet, notice, allowFileImages);
    if (auto* error = std::get_if<MarkdownError>(&framed))
        return *error;
    const Frame& parts = std::get<Frame>(framed);
    return parts.head + body + parts.tail;
}

MarkdownResult<MarkdownPreview::Frame> MarkdownPreview::frame(const QString& title, const MarkdownConfig& config,
                                                              const MarkdownAssets& assets,
                                                              const std::optional<QString>& stylesheet,
                                                              const std::optional<QString>& notice,
                                                              bool allowFileImages) {
    const std::optional<QString> base = assets.read(QStringLiteral("base.css"));
    if (!base)
        return MarkdownError::missingAsset(QStringLiteral("base.css"));

    // With 'none' as the default, scripts and other unlisted loads are refused; 'unsafe-inline' is
    // what lets the style elements below apply.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'; img-src ");
    html += allowFileImages ? QStringLiteral("cid: data: file:") : QStringLiteral("cid: data:");
    html += QStringLiteral(
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    html += escaped(title);
    html += QStringLiteral("</title>\n<style>\n");
    // At equal specificity and importance the later style element wins, so the configured CSS
    // overrides base.css and the user stylesheet overrides both.
    html += *base;
    html += QStringLiteral("\n</style>\n<style>\n");
    html += MarkdownStyle::css(config);
    html += QStringLiteral("\n</style>\n");
    if (stylesheet)
        html += QStringLiteral("<style>\n") + guarded(*stylesheet) + QStringLiteral("\n</style>");
    html += QStringLiteral("\n</head>\n<body>\n<article class=\"markdown-body\">\n");
    if (notice)
        html += QStringLiteral("<p class=\"velto-notice\">") + escaped(*notice) + QStringLiteral("</p>");
    html += '\n';
    return Frame{html, QStringLiteral("\n</article>\n</body>\n</html>")};
}

} // namespace velto
