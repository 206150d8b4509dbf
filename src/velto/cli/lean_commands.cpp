/*
 * Settles in this process what it can of `velto preview` and leaves the rest to the desktop
 * library.
 */
#include "velto/cli/lean_commands.h"

#include "velto/cli/markdown_page.h"
#include "velto/cli/preview_page.h"

namespace velto {

std::optional<ExitStatus> runLeanCommand(const PreparedArguments& prepared) {
    if (prepared.word != QLatin1String("preview"))
        return std::nullopt;
    // Holds either a parsed request or the status of a faulty one; a fault ends the command here,
    // without loading a library.
    const auto read = readPreviewRequest(prepared);
    if (const auto* status = std::get_if<ExitStatus>(&read))
        return *status;
    const PreviewRequest& request = std::get<PreviewRequest>(read);
    // Without "--html" the file is shown in a window, which needs the desktop.
    if (!request.html)
        return std::nullopt;
    return request.kind == PreviewRequest::Kind::json ? printJsonPage(request.path) : printMarkdownPage(request.path);
}

} // namespace velto
