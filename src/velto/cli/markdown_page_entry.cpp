/*
 * Renders one Markdown file to HTML and writes the page to standard output, keeping failures and
 * timing apart from it. It finds the assets first, tunes the renderer to the file's size, renders
 * with the user's preview settings, and then writes the bytes. Each failure returns before
 * anything of the page is written.
 */
#include "base/console.h"
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_preview.h"
#include "markdown_kit/markdown_renderer.h"
#include "velto/cli/markdown_page.h"
#include "velto/cli/preview_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

// The only symbol the library exports.
extern "C" __attribute__((visibility("default"))) int veltoPrintMarkdownPage(const char* path) {
    using namespace velto;
    // Reverses the QFile::encodeName() of printMarkdownPage, so the path survives the C boundary.
    const QString file = QFile::decodeName(path);
    const std::optional<MarkdownAssets> assets = MarkdownAssets::locate();
    if (!assets) {
        printRenderFailure(file, QStringLiteral("Markdown assets not found"));
        return static_cast<int>(ExitStatus::failure);
    }
    // Started after the assets are found, so the reported time leaves out that search but includes
    // the tuning and the writing of the page.
    QElapsedTimer started;
    started.start();
    // The size is capped at the preview's byte limit, so a larger file asks for no more than the
    // limit. A missing file has size 0 here and is left for render() to report.
    MarkdownRenderer::tuneForOneDocument(std::min(QFileInfo(file).size(), MarkdownPreview::byteLimit));
    const auto rendered =
        MarkdownPreview::render(file, previewSettings().markdown, *assets, MarkdownPreview::Images::fileURLs);
    if (const auto* error = std::get_if<MarkdownError>(&rendered)) {
        // A read failure's description names the file already.
        if (error->kind == MarkdownError::Kind::readFailed)
            printErrorLine(error->description());
        else
            printRenderFailure(file, error->description());
        return static_cast<int>(ExitStatus::failure);
    }
    const QByteArray& html = std::get<MarkdownPreview>(rendered).html;
    // Written by length, so a zero byte in the page does not cut it short and no newline is added.
    std::fwrite(html.constData(), 1, static_cast<size_t>(html.size()), stdout);
    // Standard output may be buffered; flushing puts the page ahead of the timing line when both
    // streams go to the same place.
    std::fflush(stdout);
    printRenderTime(started);
    return static_cast<int>(ExitStatus::success);
}
