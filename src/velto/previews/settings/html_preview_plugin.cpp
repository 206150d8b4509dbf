// The plugin that brings QtWebEngine into the settings only once a live preview is shown.
#include "velto/previews/preview_schemes.h"
#include "velto/previews/settings/html_preview.h"
#include "velto/previews/settings/html_preview_maker.h"

#include <QObject>

namespace velto {

class HTMLPreviewPlugin final : public QObject, public HTMLPreviewMaker {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELTO_HTML_PREVIEW_MAKER_IID)
    Q_INTERFACES(velto::HTMLPreviewMaker)

public:
    HTMLPreviewView* makeView(QWidget* parent) override {
        // The preview schemes are declared once, before the first profile exists; after that QtWebEngine
        // takes no new scheme.
        static const bool declared = [] {
            PreviewSchemes::registerSchemes();
            return true;
        }();
        Q_UNUSED(declared);
        return new HTMLPreview(parent);
    }
};

} // namespace velto

#include "html_preview_plugin.moc"
