// velto-preview-markdown FILE: the Markdown file in a preview window, with the user's Markdown settings.
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_window_service.h"
#include "ql_markdown/markdown_preview_provider.h"
#include "velto/previews/preview_app.h"

#include <memory>

int main(int argc, char** argv) {
    // The X11 display and window service are built when the last callback runs, not at startup.
    return velto::runPreviewer(
        argc, argv, velto::lcMarkdownPreview(),
        [](const QString& path) {
            // The assets are looked up on each call; when none are found, the provider answers
            // with its missing-asset error instead of a page.
            return velto::MarkdownPreviewProvider::providePreview(path, velto::MarkdownAssets::locate(),
                                                                  velto::VeltoPaths::home());
        },
        [] { return velto::X11WindowService(std::make_shared<velto::X11Display>()).focusedFrame(); });
}
