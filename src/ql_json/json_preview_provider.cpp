/*
 * Turns one JSON file into a preview reply and a log line. The settings under the home folder are
 * loaded anew on each call and go into the render, whose result is either a read failure or a
 * page.
 */
#include "ql_json/json_preview_provider.h"

#include "json_kit/json_config.h"
#include "json_kit/json_preview.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace velto {

Q_LOGGING_CATEGORY(lcJSONPreview, "com.korvane.velto.json.preview", QtInfoMsg)

namespace JSONPreviewProvider {

PreviewOutcome providePreview(const QString& path, const QString& home) {
    QElapsedTimer started;
    started.start();
    const QString name = QFileInfo(path).fileName();
    const auto rendered = JSONPreview::render(path, JSONConfig::load(home));
    // The reply stays empty on a read failure, and the early return keeps the std::get below from
    // throwing on that alternative.
    if (const auto* failure = std::get_if<JSONPreview::ReadFailure>(&rendered))
        return {std::nullopt, QStringLiteral("%1: %2").arg(name, failure->description)};

    const JSONPreview& preview = std::get<JSONPreview>(rendered);
    const QString line = QStringLiteral("%1: %2 bytes, %3 items, %4 ms")
                             .arg(name)
                             .arg(preview.html.size())
                             .arg(preview.itemCount)
                             .arg(started.elapsed());
    return {PreviewReply{preview.html, name, QSize(960, 750), {}}, line};
}

} // namespace JSONPreviewProvider

} // namespace velto
