#include "velto/previews/settings/html_preview_loader.h"

#include "base/program_data.h"
#include "velto/previews/settings/html_preview_maker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPluginLoader>
#include <QtGui/private/qopenglcontext_p.h>

#include <optional>

namespace velto {

namespace {

Q_LOGGING_CATEGORY(lcPreviewPlugin, "velto.settings.preview")

// QtWebEngine loaded after the application object exists needs the global shared graphics context, and
// crashes the process without one. Qt makes it as the application starts only when asked to before, which
// loads the graphics driver at once (about 60 MB resident and 0.8 s on Xvfb); the agent does not ask, so the
// context is made here the first time a live preview is shown, as QtWebEngine itself makes it when it
// starts before the application object. False when the driver makes none.
bool ensureSharedGraphicsContext() {
    if (QOpenGLContext::globalShareContext())
        return true;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context;
        return false;
    }
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
    qt_gl_set_global_share_context(context);
    return true;
}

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
        // A build without the plugin shows no live previews; nothing is loaded for it.
        if (!QFileInfo::exists(plugin_->path)) {
            qCInfo(lcPreviewPlugin).noquote() << "The live previews are not installed:" << plugin_->path;
            return nullptr;
        }
        if (!ensureSharedGraphicsContext()) {
            qCWarning(lcPreviewPlugin) << "The live previews are unavailable: no shared graphics context";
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

void HTMLPreviewLoader::prepareWindow(QWidget* inside) const {
    if (!QFileInfo::exists(plugin_->path) || !ensureSharedGraphicsContext())
        return;
    // A widget drawn by the driver, never shown: placing it in the window switches the window over there and
    // then, where one made inside it would switch it only when the window is next drawn.
    auto* drawnByDriver = new QOpenGLWidget;
    drawnByDriver->setParent(inside);
    drawnByDriver->hide();
}

QString HTMLPreviewLoader::fileName() {
    return QStringLiteral("libvelto_html_preview.so");
}

QString HTMLPreviewLoader::installedPath() {
    return programLibraryPath(fileName());
}

} // namespace velto
