/*
 * Turns the arguments of the preview command into a checked request, and writes the JSON page for
 * such a request to standard output. readPreviewRequest picks the file, makes its path absolute,
 * tries to open it and chooses the kind from the extension; the caller then decides between window
 * and page. printJsonPage takes its settings from previewSettings and streams the page in chunks.
 * Failures and the render time go through small helpers that write to standard error, so a
 * redirected page stays free of them.
 */
#include "velto/cli/preview_page.h"

#include "base/bounded_file.h"
#include "base/console.h"
#include "base/user_home.h"
#include "json_kit/json_preview.h"
#include "velto/config/config_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace velto {
namespace {

PreviewRequest::Kind kindOf(const QString& path) {
    // The suffix is what follows the last dot, compared in lower case: "map.GeoJSON" is JSON,
    // while "data.json.md" and a name without a dot are Markdown.
    static const QStringList jsonExtensions{QStringLiteral("json"), QStringLiteral("jsonl"),
                                            QStringLiteral("ndjson"), QStringLiteral("geojson")};
    return jsonExtensions.contains(QFileInfo(path).suffix().toLower()) ? PreviewRequest::Kind::json
                                                                       : PreviewRequest::Kind::markdown;
}

} // namespace

std::variant<PreviewRequest, ExitStatus> readPreviewRequest(const PreparedArguments& prepared) {
    const QString htmlOption = QStringLiteral("--html");
    const QStringList& arguments = prepared.arguments;
    const bool html = arguments.contains(htmlOption);
    QString file;
    // Index 0 holds the command word. The first argument other than --html becomes the file and
    // later ones are ignored, while --html counts in whatever position it stands.
    for (qsizetype index = 1; index < arguments.size() && file.isNull(); ++index) {
        if (arguments[index] != htmlOption)
            file = arguments[index];
    }
    if (file.isNull()) {
        printLine(QStringLiteral("Usage: velto preview [--html] <markdown or json file>"));
        return ExitStatus::usage;
    }
    const QString path = QDir::cleanPath(QFileInfo(expandTilde(file)).absoluteFilePath());
    // Opened as the renderers open it, without waiting on a FIFO: a folder, a device or a file that cannot be
    // read is said here, before anything else is done with it.
    const auto opened = readFileStart(path, 0);
    if (const auto* error = std::get_if<FileReadError>(&opened)) {
        printReadFailure(path, error->reason);
        return ExitStatus::failure;
    }
    return PreviewRequest{path, kindOf(path), html};
}

Config previewSettings() {
    const QString path = configFilePath();
    ConfigFileRead read = readConfigFile(path);
    if (read.outcome == ConfigFileRead::Outcome::broken)
        printErrorLine(configErrorLine(path, read.error));
    return std::move(read.config);
}

void printReadFailure(const QString& path, const QString& reason) {
    printErrorLine(QStringLiteral("Cannot read %1: %2").arg(path, reason));
}

void printRenderFailure(const QString& path, const QString& reason) {
    printErrorLine(QStringLiteral("Cannot render %1: %2").arg(path, reason));
}

void printRenderTime(const QElapsedTimer& started) {
    // Nanoseconds divided by 1e6 are milliseconds, rounded to a whole number: 12,600,000 ns prints
    // as 13.
    std::fprintf(stderr, "Rendered in %.0f ms\n", static_cast<double>(started.nsecsElapsed()) / 1e6);
    std::fflush(stderr);
}

ExitStatus printJsonPage(const QString& path) {
    QElapsedTimer started;
    started.start();
    // The clock already runs here, so the printed time covers reading the settings and the file as
    // well as writing the page.
    const JSONConfig config = previewSettings().json;
    const auto read = JSONPreview::readFile(path);
    if (const auto* failure = std::get_if<JSONPreview::ReadFailure>(&read)) {
        printReadFailure(path, failure->description);
        return ExitStatus::failure;
    }
    // A reference into `read`, which has to stay alive until the page is written.
    const JSONPreview::File& file = std::get<JSONPreview::File>(read);
    // Straight to standard output: the page of a large document is far bigger than the document.
    JSONPreview::write(file.data, file.size, file.title, config, file.isJSONL, JSONAssets::locate(),
                       [](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); });
    // Flushed before the time is taken, so the time includes handing over the last buffered part
    // of the page.
    std::fflush(stdout);
    printRenderTime(started);
    return ExitStatus::success;
}

} // namespace velto
