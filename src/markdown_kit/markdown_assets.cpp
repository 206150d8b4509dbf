#include "markdown_kit/markdown_assets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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
    QStringList folders;
    // The real program behind any symbolic link it was started through.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!program.isEmpty()) {
        const QDir programDir = QFileInfo(program).dir();
        folders << programDir.filePath(QStringLiteral("markdown"))
                << QDir::cleanPath(programDir.filePath(QStringLiteral("../share/velto/markdown")));
    }
    folders << QStringLiteral(VELTO_MARKDOWN_BUILD_RESOURCES)
            << QStringLiteral(VELTO_MARKDOWN_SOURCE_RESOURCES);
    return folders;
}

QString MarkdownAssets::filePath(const QString& name) const {
    return QDir(directory).filePath(name);
}

std::optional<QString> MarkdownAssets::read(const QString& name) const {
    return readUtf8File(filePath(name));
}

std::optional<QString> readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text;
}

} // namespace velto
