// velto-preview-json FILE: the JSON or JSON Lines file in a preview window, with the user's JSON settings.
#include "json_kit/json_config.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_window_service.h"
#include "ql_json/json_preview_provider.h"
#include "velto/previews/preview_app.h"

#include <memory>

int main(int argc, char** argv) {
    return velto::runPreviewer(
        argc, argv, velto::lcJSONPreview(),
        [](const QString& path) {
            return velto::JSONPreviewProvider::providePreview(path, velto::VeltoJSONPaths::home());
        },
        [] { return velto::X11WindowService(std::make_shared<velto::X11Display>()).focusedFrame(); });
}
