#include "velto/cli/lean_commands.h"

#include "velto/cli/preview_page.h"

namespace velto {

std::optional<ExitStatus> runLeanCommand(const PreparedArguments& prepared) {
    if (prepared.word != QLatin1String("preview"))
        return std::nullopt;
    const auto read = readPreviewRequest(prepared);
    if (const auto* status = std::get_if<ExitStatus>(&read))
        return *status;
    const PreviewRequest& request = std::get<PreviewRequest>(read);
    if (request.html && request.kind == PreviewRequest::Kind::json)
        return printJsonPage(request.path);
    return std::nullopt;
}

} // namespace velto
