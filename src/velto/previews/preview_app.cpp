#include "velto/previews/preview_app.h"

#include "base/session_bus_address.h"
#include "velto/previews/preview_window.h"
#include "velto/previews/web_engine_setup.h"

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

// Standard error carries the previewer's own lines: those of the program's categories, and what any part
// reports as critical. The browser engine's and the toolkit's notes on how they set themselves up (the
// sandbox, the runtime folder, the graphics) are not the user's business.
void writeOwnLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category ? context.category : "");
    const bool own = category.startsWith(QLatin1String("com.korvane.velto.")) ||
                     category.startsWith(QLatin1String("velto."));
    if (!own && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

// The browser engine's own log lines (errors of its graphics and network parts, in every one of its
// processes) stay unwritten, unless the user asked for a level of logging.
void quietBrowserEngineLog() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--log-level") || flags.contains("--enable-logging"))
        return;
    flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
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

    qInstallMessageHandler(writeOwnLines);
    quietBrowserEngineLog();
    prepareWebEngine();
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
