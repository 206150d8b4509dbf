#include "velto/cli/preview_command.h"

#include "base/console.h"
#include "base/user_home.h"
#include "json_kit/json_preview.h"
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_preview.h"
#include "platform/linux/desktop_entry_previewers.h"
#include "platform/linux/extension_programs.h"
#include "velto/config/config_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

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
        printLine(QStringLiteral("Cannot read %1: %2").arg(path, failure->description));
        return ExitStatus::failure;
    }
    const JSONPreview::File& file = std::get<JSONPreview::File>(read);
    // Straight to standard output: the page of a large document is far bigger than the document.
    JSONPreview::write(file.data, file.size, file.title, config, file.isJSONL, JSONAssets::locate(),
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

struct PreviewerKind {
    const char* id;
    bool (*enabled)(const Config& config);
    const char* offLine;
};

const PreviewerKind& previewerOf(PreviewKind kind) {
    static const PreviewerKind markdown{
        QuickLookExtension::markdownId, [](const Config& config) { return config.markdown.enabled; },
        "Markdown preview is off (Settings \u2192 Markdown); Open With does not offer Velto Preview for "
        "Markdown files."};
    static const PreviewerKind json{
        QuickLookExtension::jsonId, [](const Config& config) { return config.json.enabled; },
        "JSON preview is off (Settings \u2192 JSON); Open With does not offer Velto Preview for JSON files."};
    return kind == PreviewKind::json ? json : markdown;
}

// The previewer's window for the file, as "Open With" shows it, after registering the previewer when its
// section is enabled and saying so when it is not offered. Returns when the window is closed.
ExitStatus showInPreviewer(const QString& path, PreviewKind kind) {
    const PreviewerKind& previewer = previewerOf(kind);
    const QString id = QString::fromLatin1(previewer.id);
    DesktopEntryQuickLookExtension extensions;
    if (previewer.enabled(previewSettings()))
        extensions.ensureRegistered(id);
    if (extensions.state(id) != QuickLookExtension::State::on)
        printLine(QString::fromUtf8(previewer.offLine));

    const std::optional<QString> program = ExtensionPrograms::locate(id);
    if (!program) {
        printLine(QStringLiteral("Cannot show the preview: %1 is not installed beside velto")
                      .arg(*ExtensionPrograms::programName(id)));
        return ExitStatus::failure;
    }
    // The window stays as long as the user keeps it open; its log lines reach the terminal.
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.setInputChannelMode(QProcess::ForwardedInputChannel);
    window.start(*program, {path});
    if (!window.waitForStarted(-1) || !window.waitForFinished(-1)) {
        printLine(QStringLiteral("Cannot show the preview: %1 did not start").arg(*program));
        return ExitStatus::failure;
    }
    return window.exitStatus() == QProcess::NormalExit && window.exitCode() == 0 ? ExitStatus::success
                                                                                   : ExitStatus::failure;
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
    const PreviewKind kind = kindOf(path);
    if (!html)
        return showInPreviewer(path, kind);
    return kind == PreviewKind::json ? printJsonPage(path) : printMarkdownPage(path);
}

} // namespace velto
