#pragma once

#include "velto/previews/preview_reply.h"

#include <QLoggingCategory>
#include <QSize>
#include <QString>

#include <optional>

namespace velto {

struct MarkdownAssets;
struct MarkdownConfig;

// "com.korvane.velto.markdown.preview": the Markdown previewer's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcMarkdownPreview)

// Answers the Markdown previewer's request for one file: the kit's page with the local images as
// attachments (those of more than ImageResolver::pixelLimit pixels left out, with a notice), in the user's
// "markdown" settings.
namespace MarkdownPreviewProvider {

// The reply for the file at `path`, with the settings of the configuration file under `home` and the
// resource folder found by the caller (none: the request fails with the missing-asset error). Its log line
// names the file and tells the page's bytes, the images and the milliseconds taken to read the settings and
// render, or why it failed.
PreviewOutcome providePreview(const QString& path, const std::optional<MarkdownAssets>& assets,
                              const QString& home);

// The window a page asks for: the text column plus 80 wide when it has a width, else 1100; 900 high.
QSize contentSize(const MarkdownConfig& config);

} // namespace MarkdownPreviewProvider

} // namespace velto
