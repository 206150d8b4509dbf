#include "velto/cli/preview_command.h"

#include "base/console.h"
#include "platform/linux/extensions/desktop_entry_previewers.h"
#include "platform/linux/extensions/extension_programs.h"
#include "velto/cli/markdown_page.h"
#include "velto/cli/preview_page.h"
#include "velto/config/settings_route.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace velto {
namespace {

struct PreviewerKind {
    const char* id;
    bool (*enabled)(const Config& config);
    // The name of the files, of the settings page and of the section.
    const char* name;
};

const PreviewerKind& previewerOf(PreviewRequest::Kind kind) {
    static const PreviewerKind markdown{QuickLookExtension::markdownId,
                                        [](const Config& config) { return config.markdown.enabled; },
                                        "Markdown"};
    static const PreviewerKind json{QuickLookExtension::jsonId,
                                    [](const Config& config) { return config.json.enabled; }, "JSON"};
    return kind == PreviewRequest::Kind::json ? json : markdown;
}

QString offLine(const PreviewerKind& previewer) {
    const QString name = QString::fromLatin1(previewer.name);
    return QStringLiteral("%1 preview is off (%2); Open With does not offer Velto Preview for %1 files.")
        .arg(name, settingsRoute(name));
}

// The previewer's window for the file, as "Open With" shows it, after registering the previewer when its
// section is enabled and saying so when it is not offered. Returns when the window is closed.
ExitStatus showInPreviewer(const QString& path, PreviewRequest::Kind kind) {
    const PreviewerKind& previewer = previewerOf(kind);
    const QString id = QString::fromLatin1(previewer.id);
    DesktopEntryQuickLookExtension extensions;
    if (previewer.enabled(previewSettings()))
        extensions.ensureRegistered(id);
    if (extensions.state(id) != QuickLookExtension::State::on)
        printLine(offLine(previewer));

    const std::optional<QString> program = ExtensionPrograms::locate(id);
    if (!program) {
        printErrorLine(QStringLiteral("Cannot show the preview of %1: %2 is not installed beside velto")
                           .arg(path, *ExtensionPrograms::programName(id)));
        return ExitStatus::failure;
    }
    // The window stays as long as the user keeps it open; its log lines reach the terminal.
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The window belongs to the command: however the command ends (a signal, a closed terminal), the window
    // program is told to end too, also when the command ended before the window program asked to be told.
    const pid_t command = ::getpid();
    window.setChildProcessModifier([command] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != command)
            ::_exit(1);
    });
    window.start(*program, {path});
    if (!window.waitForStarted(-1) || !window.waitForFinished(-1)) {
        printErrorLine(QStringLiteral("Cannot show the preview of %1: %2 did not start").arg(path, *program));
        return ExitStatus::failure;
    }
    return window.exitStatus() == QProcess::NormalExit && window.exitCode() == 0 ? ExitStatus::success
                                                                                   : ExitStatus::failure;
}

} // namespace

ExitStatus runPreview(const PreparedArguments& prepared) {
    const auto read = readPreviewRequest(prepared);
    if (const auto* status = std::get_if<ExitStatus>(&read))
        return *status;
    const PreviewRequest& request = std::get<PreviewRequest>(read);
    if (!request.html)
        return showInPreviewer(request.path, request.kind);
    return request.kind == PreviewRequest::Kind::json ? printJsonPage(request.path)
                                                      : printMarkdownPage(request.path);
}

} // namespace velto
