#include "velto/previews/settings/html_preview_loader.h"

#include "base/program_data.h"
#include "velto/previews/settings/html_preview_maker.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPluginLoader>

#include <optional>

namespace velto {

namespace {

Q_LOGGING_CATEGORY(lcPreviewPlugin, "velto.settings.preview")

} // namespace

struct HTMLPreviewLoader::Plugin {
    QString path;
    // Empty until the first view is asked for; then the maker, or none when loading failed.
    std::optional<HTMLPreviewMaker*> maker;
};

HTMLPreviewLoader::HTMLPreviewLoader(QString pluginPath)
    : plugin_(std::make_shared<Plugin>(Plugin{std::move(pluginPath), std::nullopt})) {
}

HTMLPreviewView* HTMLPreviewLoader::makeView(QWidget* parent) const {
    if (!plugin_->maker) {
        plugin_->maker = nullptr;
        // QtWebEngine started after the application object needs the shared graphics contexts asked for
        // before it; without them it crashes the process (a process started to show the settings has them).
        if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
            qCInfo(lcPreviewPlugin) << "The live previews are unavailable in a process not started to show "
                                       "the settings";
            return nullptr;
        }
        // The loader object may go: the library stays loaded until the process ends.
        QPluginLoader loader(plugin_->path);
        HTMLPreviewMaker* maker = qobject_cast<HTMLPreviewMaker*>(loader.instance());
        if (!maker)
            qCWarning(lcPreviewPlugin).noquote() << "The live previews are unavailable:" << loader.errorString();
        plugin_->maker = maker;
    }
    return *plugin_->maker ? (*plugin_->maker)->makeView(parent) : nullptr;
}

QString HTMLPreviewLoader::fileName() {
    return QStringLiteral("libvelto_html_preview.so");
}

QString HTMLPreviewLoader::installedPath() {
    return programLibraryPath(fileName());
}

} // namespace velto
