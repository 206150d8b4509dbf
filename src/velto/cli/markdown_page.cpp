/*
 * Passes a Markdown file's path to the library that renders it and returns that library's status.
 */
#include "velto/cli/markdown_page.h"

#include "base/program_library.h"

#include <QFile>

namespace velto {

ExitStatus printMarkdownPage(const QString& path) {
    void* entry = programLibraryEntry(markdownPageLibraryFileName, "veltoPrintMarkdownPage");
    if (!entry)
        return ExitStatus::failure;
    // The encoded path is a temporary that lives until the end of this full expression, so its
    // pointer stays valid for the whole call.
    return static_cast<ExitStatus>(
        reinterpret_cast<decltype(&veltoPrintMarkdownPage)>(entry)(QFile::encodeName(path).constData()));
}

} // namespace velto
