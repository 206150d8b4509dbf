#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace velto {

// The page of a preview window: it stays on its own page (moving within it is fine) and hands every link
// the user clicks, also one that asks for a new window, to `openLink` instead of following it.
class PreviewPage final : public QWebEnginePage {
public:
    PreviewPage(QWebEngineProfile* profile, QUrl pageUrl, std::function<void(const QUrl&)> openLink,
                QObject* parent);

    // Starts `xdg-open` for the URL, without waiting for it; page addresses become the file they stand for.
    static void openWithDesktop(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl pageUrl_;
    std::function<void(const QUrl&)> openLink_;
};

} // namespace velto
