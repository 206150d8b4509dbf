#pragma once

#include "velto/app/exit_status.h"

#include <QString>

// `velto preview --html` of a Markdown file lives in a library of the program's own with the JavaScript
// engine, loaded only for it: neither `velto` itself nor the desktop library maps the engine for any other
// command.

// The library's one entry: the page of the Markdown file at `path` (UTF-8) on standard output, then the line
// "Rendered in N ms" on standard error; returns the exit status.
extern "C" int veltoPrintMarkdownPage(const char* path);

namespace velto {

inline constexpr char markdownPageLibraryFileName[] = "libvelto_markdown_page.so";

// Loads the library and prints the page of the Markdown file at `path` there. When the library cannot be
// loaded, says so on standard error and fails.
ExitStatus printMarkdownPage(const QString& path);

} // namespace velto
