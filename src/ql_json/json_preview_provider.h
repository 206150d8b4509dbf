#pragma once

#include "velto/previews/preview_reply.h"

#include <QLoggingCategory>
#include <QString>

namespace velto {

// "com.korvane.velto.json.preview": the JSON previewer's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcJSONPreview)

// Answers the JSON previewer's request for one file: the kit's page in the user's "json" settings, 960 by
// 750. Only a file that cannot be read fails; a document that is not JSON shows the kit's error page.
namespace JSONPreviewProvider {

// The reply for the file at `path` with the settings of the configuration file under `home`. Its log line
// names the file and tells the page's bytes, the items and the milliseconds taken to read the settings and
// render, or why the file could not be read.
PreviewOutcome providePreview(const QString& path, const QString& home);

} // namespace JSONPreviewProvider

} // namespace velto
