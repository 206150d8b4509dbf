#include "velto/previews/web_engine_setup.h"

#include "velto/previews/preview_schemes.h"
#include "velto/previews/web_engine_sandbox.h"

#include <QtGlobal>

namespace velto {
namespace {

// On Linux QtWebEngine keeps a page's content from the accessibility tree unless this is set, so a screen
// reader finds an empty document. With it set, the page's tree is built only while an assistive technology
// listens on the accessibility bus, so a session without one pays nothing. Read once, when the engine starts.
void exposePagesToScreenReaders() {
    constexpr const char* enable = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    if (!qEnvironmentVariableIsSet(enable))
        qputenv(enable, "1");
}

} // namespace

void prepareWebEngine() {
    PreviewSchemes::registerSchemes();
    allowWebEngineAsRoot();
    exposePagesToScreenReaders();
}

} // namespace velto
