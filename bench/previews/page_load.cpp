// Loads one page in a preview window, as a previewer shows it, and exits when the page has loaded: the time
// to a loaded page of the window library, to hold against a browser loading the same page.
// Usage: preview_page_load PAGE.html   (status 0 once loaded, 1 when the page failed to load)
#include "velto/previews/preview_schemes.h"
#include "velto/previews/preview_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    velto::PreviewSchemes::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QString path = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly))
        return 2;
    velto::PreviewWindow window(velto::PreviewReply{page.readAll(), QFileInfo(path).fileName(), QSize(960, 750), {}},
                                path);
    QObject::connect(&window, &QWebEngineView::loadFinished, &application,
                     [](bool loaded) { QCoreApplication::exit(loaded ? 0 : 1); });
    window.show();
    return QApplication::exec();
}
