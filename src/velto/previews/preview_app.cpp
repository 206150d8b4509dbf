#include "velto/previews/preview_app.h"

#include "base/session_bus_address.h"
#include "velto/previews/preview_schemes.h"
#include "velto/previews/preview_window.h"
#include "velto/previews/web_engine_sandbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>

#include <X11/Xlib.h>

namespace velto {
namespace {

// Whether an X display answers; Qt itself would abort the program without one.
bool displayAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

int runPreviewer(int argc, char** argv, const QLoggingCategory& category, const PreviewProvide& provide,
                 const WorkScreen::FocusedFrame& focusedWindow) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <file>\n", argc > 0 ? argv[0] : "velto-preview");
        return 2;
    }
    const QString path = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    const QString name = QFileInfo(path).fileName();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!displayAnswers()) {
            qCCritical(category).noquote() << name + QStringLiteral(": no X display to show the preview on");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    // QtWebEngine describes its graphics set-up at the info level on every start.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    PreviewSchemes::registerSchemes();
    allowWebEngineAsRoot();
    useOnlyARunningSessionBus();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    PreviewOutcome outcome = provide(path);
    if (!outcome.reply) {
        qCCritical(category).noquote() << outcome.logLine;
        return 1;
    }
    qCInfo(category).noquote() << outcome.logLine;
    const WorkScreen screens(focusedWindow);
    PreviewWindow window(std::move(*outcome.reply), path, {}, screens);
    window.show();
    return QApplication::exec();
}

} // namespace velto
