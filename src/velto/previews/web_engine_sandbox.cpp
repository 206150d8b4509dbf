#include "velto/previews/web_engine_sandbox.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <unistd.h>

namespace velto {

namespace {

// Quiet unless asked for: the preview programs log one line per file and nothing else.
Q_LOGGING_CATEGORY(lcWebEngineSandbox, "velto.previews.sandbox", QtWarningMsg)

} // namespace

void allowWebEngineAsRoot() {
    constexpr const char* disableSandbox = "QTWEBENGINE_DISABLE_SANDBOX";
    if (geteuid() != 0 || qEnvironmentVariableIsSet(disableSandbox))
        return;
    qputenv(disableSandbox, "1");
    qCInfo(lcWebEngineSandbox) << "Running as root: the previews are shown without the web engine's sandbox";
}

} // namespace velto
