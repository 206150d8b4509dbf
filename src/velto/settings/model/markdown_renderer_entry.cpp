/*
 * Gives the renderer library its C entry, which turns the result of create() into a bare pointer
 * or a filled error.
 */
#include "velto/settings/model/kit_markdown_body_renderer.h"

// The only symbol the renderer library exports.
extern "C" __attribute__((visibility("default"))) velto::MarkdownBodyRenderer*
veltoMakeMarkdownRenderer(const velto::MarkdownAssets* assets, velto::MarkdownError* error) {
    auto created = velto::KitMarkdownBodyRenderer::create(*assets);
    if (velto::MarkdownError* failure = std::get_if<velto::MarkdownError>(&created)) {
        *error = std::move(*failure);
        return nullptr;
    }
    // release() keeps the renderer alive when the local result is destroyed.
    return std::get<std::unique_ptr<velto::MarkdownBodyRenderer>>(created).release();
}
