// The plugin that brings QtWebEngine into the settings only once a live preview is shown.
#include "velto/previews/settings/html_preview.h"
#include "velto/previews/settings/html_preview_maker.h"
#include "velto/previews/web_engine_setup.h"

#include <QObject>

namespace velto {

class HTMLPreviewPlugin final : public QObject, public HTMLPreviewMaker {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELTO_HTML_PREVIEW_MAKER_IID)
    Q_INTERFACES(velto::HTMLPreviewMaker)

public:
    // Made once per process, before any view, as QtWebEngine's set-up requires.
    HTMLPreviewPlugin() { prepareWebEngine(); }

    HTMLPreviewView* makeView(QWidget* parent) override { return new HTMLPreview(parent); }
};

} // namespace velto

#include "html_preview_plugin.moc"
