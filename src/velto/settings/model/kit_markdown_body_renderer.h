#pragma once

#include "markdown_kit/markdown_renderer.h"
#include "velto/settings/model/markdown_body_renderer.h"

#include <utility>

// Apart from the interface: a program that sees this class calls the JavaScript engine through it (the
// compiler may call it directly where it sees the only implementation of the interface).

namespace velto {

// The kit's renderer behind that interface, in the process that calls it.
class KitMarkdownBodyRenderer final : public MarkdownBodyRenderer {
public:
    static MarkdownResult<std::unique_ptr<MarkdownBodyRenderer>> create(const MarkdownAssets& assets) {
        auto created = MarkdownRenderer::create(assets);
        if (MarkdownError* error = std::get_if<MarkdownError>(&created))
            return std::move(*error);
        return std::make_unique<KitMarkdownBodyRenderer>(
            std::move(std::get<std::unique_ptr<MarkdownRenderer>>(created)));
    }

    explicit KitMarkdownBodyRenderer(std::unique_ptr<MarkdownRenderer> renderer)
        : renderer_(std::move(renderer)) {}

    MarkdownResult<QString> render(const QString& text, bool breaks) override {
        return renderer_->render(text, breaks);
    }

private:
    std::unique_ptr<MarkdownRenderer> renderer_;
};

} // namespace velto
