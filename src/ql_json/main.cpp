// velto-preview-json FILE: the JSON or JSON Lines file in a preview window, with the user's JSON settings.
#include "ql_json/json_preview_provider.h"
#include "velto/previews/preview_app.h"

int main(int argc, char** argv) {
    return velto::runPreviewer(argc, argv, velto::lcJSONPreview(), &velto::JSONPreviewProvider::providePreview);
}
