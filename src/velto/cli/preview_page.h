#pragma once

#include "velto/cli/command_arguments.h"
#include "velto/config/config.h"

#include <QString>

#include <variant>

class QElapsedTimer;

namespace velto {

// What `velto preview` is asked to do, once its arguments are read.
struct PreviewRequest {
    enum class Kind { markdown, json };

    // Absolute, and readable when the arguments were read.
    QString path;
    Kind kind;
    // Print the page instead of showing it in a window.
    bool html;
};

// The request in the arguments of `velto preview`; or, when they name no readable regular file, the exit
// status after saying so.
std::variant<PreviewRequest, ExitStatus> readPreviewRequest(const PreparedArguments& prepared);

// The preview settings, read without Config::load(), which would create a missing file and report a broken
// one on standard output, where only the page may go; a file that cannot be used gives the defaults all the
// same, and its error goes to standard error.
Config previewSettings();

// A failure of the preview of the file at `path`, as one line on standard error, where it cannot end up in a
// page redirected to a file: "Cannot read PATH: REASON" for a file that could not be read, "Cannot render
// PATH: REASON" for one that was read and could not be rendered.
void printReadFailure(const QString& path, const QString& reason);
void printRenderFailure(const QString& path, const QString& reason);

// The time since `started`, as "Rendered in N ms" on standard error, so that standard output holds only the
// page.
void printRenderTime(const QElapsedTimer& started);

// The JSON page of the file on standard output, then the render time. Needs no desktop: `velto` runs it
// without loading the rest of the program.
ExitStatus printJsonPage(const QString& path);

} // namespace velto
