#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace velto {

// The page of a preview window: it stays on its own page (moving within it is fine) and hands every link
// the user clicks, also one that asks for a new window, to `openLink` instead of following it. A script of
// the page asks for its window to close by going to the page's address with the query `closeQuery`.
class PreviewPage final : public QWebEnginePage {
public:
    PreviewPage(QWebEngineProfile* profile, QUrl pageUrl, std::function<void(const QUrl&)> openLink,
                QObject* parent);

    // The page's own address carries no query: with this one it is a request to close the window.
    static constexpr char closeQuery[] = "velto-close";
    // Called when the page asks to be closed; by default it is not.
    void setCloseAsked(std::function<void()> closeAsked) { closeAsked_ = std::move(closeAsked); }

    // Starts `xdg-open` for the URL, without waiting for it; page addresses become the file they stand for.
    static void openWithDesktop(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl pageUrl_;
    std::function<void(const QUrl&)> openLink_;
    std::function<void()> closeAsked_;
};

} // namespace velto
