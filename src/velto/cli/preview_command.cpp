#include "velto/cli/preview_command.h"

#include "base/console.h"
#include "base/user_home.h"
#include "json_kit/json_preview.h"
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_preview.h"
#include "velto/config/config_file.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace velto {
namespace {

enum class PreviewKind { markdown, json };

PreviewKind kindOf(const QString& path) {
    static const QStringList jsonExtensions{QStringLiteral("json"), QStringLiteral("jsonl"),
                                            QStringLiteral("ndjson"), QStringLiteral("geojson")};
    return jsonExtensions.contains(QFileInfo(path).suffix().toLower()) ? PreviewKind::json
                                                                       : PreviewKind::markdown;
}

// The preview settings, read without Config::load(), which would create a missing file and report a broken
// one on standard output, where only the page may go; a file that cannot be used gives the defaults all the
// same.
Config previewSettings() {
    return readConfigFile(configFilePath()).config;
}

// The time since `started`, on standard error, so that standard output holds only the page.
void printRenderTime(const QElapsedTimer& started) {
    std::fprintf(stderr, "Rendered in %.0f ms\n", static_cast<double>(started.nsecsElapsed()) / 1e6);
    std::fflush(stderr);
}

// Writes the page to standard output, then the time since `started` to standard error.
void writePage(const QByteArray& html, const QElapsedTimer& started) {
    std::fwrite(html.constData(), 1, static_cast<size_t>(html.size()), stdout);
    std::fflush(stdout);
    printRenderTime(started);
}

ExitStatus printJsonPage(const QString& path) {
    QElapsedTimer started;
    started.start();
    const JSONConfig config = previewSettings().json;
    const auto read = JSONPreview::readFile(path);
    if (const auto* failure = std::get_if<JSONPreview::ReadFailure>(&read)) {
        printLine(failure->description);
        return ExitStatus::failure;
    }
    const JSONPreview::File& file = std::get<JSONPreview::File>(read);
    // Straight to standard output: the page of a large document is far bigger than the document.
    JSONPreview::write(file.data, file.title, config, file.isJSONL, JSONAssets::locate(),
                       [](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); });
    std::fflush(stdout);
    printRenderTime(started);
    return ExitStatus::success;
}

ExitStatus printMarkdownPage(const QString& path) {
    const std::optional<MarkdownAssets> assets = MarkdownAssets::locate();
    if (!assets) {
        printLine(QStringLiteral("Markdown assets not found"));
        return ExitStatus::failure;
    }
    QElapsedTimer started;
    started.start();
    const auto rendered =
        MarkdownPreview::render(path, previewSettings().markdown, *assets, MarkdownPreview::Images::fileURLs);
    if (const auto* error = std::get_if<MarkdownError>(&rendered)) {
        printLine(error->description());
        return ExitStatus::failure;
    }
    writePage(std::get<MarkdownPreview>(rendered).html.toUtf8(), started);
    return ExitStatus::success;
}

} // namespace

ExitStatus runPreview(const PreparedArguments& prepared) {
    const QString htmlOption = QStringLiteral("--html");
    const QStringList& arguments = prepared.arguments;
    const bool html = arguments.contains(htmlOption);
    QString file;
    for (qsizetype index = 1; index < arguments.size() && file.isNull(); ++index) {
        if (arguments[index] != htmlOption)
            file = arguments[index];
    }
    if (file.isNull()) {
        printLine(QStringLiteral("Usage: velto preview [--html] <markdown or json file>"));
        return ExitStatus::usage;
    }
    const QString path = QFileInfo(expandTilde(file)).absoluteFilePath();
    if (!QFileInfo(path).isReadable()) {
        printLine(QStringLiteral("Cannot read ") + path);
        return ExitStatus::failure;
    }
    if (!html) {
        printLine(
            QStringLiteral("Quick Look is not available on this system; add --html to print the page."));
        return ExitStatus::failure;
    }
    return kindOf(path) == PreviewKind::json ? printJsonPage(path) : printMarkdownPage(path);
}

} // namespace velto
