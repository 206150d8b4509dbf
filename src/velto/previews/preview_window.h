#pragma once

#include "velto/previews/preview_reply.h"
#include "velto/theme/work_screen.h"

#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace velto {

class PreviewPage;

// A window that shows one previewer reply: its page under the reply's title, at the size the reply asks for
// as far as the screen allows, in a private profile that keeps nothing and loads nothing from the network. It
// opens in the middle of the screen where the user works and stays whole on it, title bar and borders
// included. Escape and Control+W close it; so does Space, unless a text field of the page has the focus.
class PreviewWindow final : public QWebEngineView {
public:
    // `filePath` is the previewed file, against which the page's relative links resolve; `openLink` receives
    // every link the user clicks.
    PreviewWindow(PreviewReply reply, const QString& filePath, std::function<void(const QUrl&)> openLink = {},
                  const WorkScreen& screens = WorkScreen::underThePointer());
    ~PreviewWindow() override;
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // The window size for a page that asks for `content` where the screen has `available` free.
    static QSize fittedSize(QSize content, QSize available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Declared before the page: the page goes first, as QtWebEngine requires.
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<PreviewPage> page_;
    // Whether the page has loaded, with the script that closes the window on Space.
    bool pageDecidesSpace_ = false;
};

} // namespace velto
