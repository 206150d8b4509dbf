#pragma once

#include <QString>

#include <optional>

namespace velto {

// The programs that serve the system's extensions (the two previewers and the browser host), installed
// beside `velto`.
namespace ExtensionPrograms {

// "velto-preview-markdown", "velto-preview-json" or "velto-browser-host" for the identifiers of the
// Markdown and JSON previewers and of the browser host; nothing for any other identifier (compared whole).
std::optional<QString> programName(const QString& id);

// The program's absolute path: beside the running program (symbolic links resolved), else in
// "../libexec/velto" from there; nothing when neither holds it. A folder the user merely works in is never
// searched, so it cannot supply the program that the desktop will run.
std::optional<QString> locate(const QString& id);
// The same beside the program in `programFolder`.
std::optional<QString> locate(const QString& id, const QString& programFolder);

} // namespace ExtensionPrograms

} // namespace velto
