/*
 * Probes a list of folders for render.js and wraps the first match, whose files are then read by
 * name. Only render.js is tested, so a folder lacking another script or base.css is still chosen,
 * and the gap shows up when that file is read.
 */
#include "markdown_kit/markdown_assets.h"

#include "base/program_data.h"
#include "base/utf8_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velto {

std::optional<MarkdownAssets> MarkdownAssets::locate() {
    return locate(candidates());
}

std::optional<MarkdownAssets> MarkdownAssets::locate(const QStringList& candidates) {
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("render.js"))))
            return MarkdownAssets{folder};
    }
    return std::nullopt;
}

QStringList MarkdownAssets::candidates() {
    return programDataFolders(QStringLiteral("markdown")) << QStringLiteral(VELTO_MARKDOWN_BUILD_RESOURCES)
                                                          << QStringLiteral(VELTO_MARKDOWN_SOURCE_RESOURCES);
}

QString MarkdownAssets::filePath(const QString& name) const {
    // Only joins the path; whether the file exists is not checked here.
    return QDir(directory).filePath(name);
}

std::optional<QString> MarkdownAssets::read(const QString& name) const {
    // The largest of the libraries is a few hundred kilobytes.
    constexpr qint64 assetLimit = 16 * 1024 * 1024;
    return readUtf8File(filePath(name), assetLimit);
}

} // namespace velto
