#pragma once

#include "markdown_kit/markdown_error.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace velto {

struct MarkdownAssets;
struct MarkdownConfig;

// One Markdown file as a self-contained, themed HTML page that runs no script, with the images that travel
// with it.
struct MarkdownPreview final {
    // How local images reach the page.
    enum class Images {
        attachments, // as attachments, referenced by "cid:" and their content id
        fileURLs,    // as absolute file URLs
        none,        // image sources stay as written
    };

    struct Attachment final {
        QByteArray data;
        QString contentType; // the image's MIME type
        bool operator==(const Attachment&) const = default;
    };

    // UTF-8.
    QByteArray html;
    // By content id: "image1", "image2", ...
    std::map<QString, Attachment> attachments;

    // The most bytes of a file that are rendered; a longer file is cut and the page says so.
    static constexpr qint64 byteLimit = 4194304;

    // What a picture decodes to: its frames (one for a still picture) of its width and height each.
    struct PictureExtent final {
        QSize size;
        qint64 frames = 1;
        // Every pixel of every frame, which a viewer may hold at once; in floating point, which no header's
        // numbers overflow.
        double pixels() const { return double(frames) * size.width() * size.height(); }
    };

    // The extent a picture's header gives, read without decoding the picture; nothing when the header tells
    // none. Reading it takes the image decoders of the program's graphics library, which the kit leaves to
    // the programs that show pictures.
    using PixelSize = std::function<std::optional<PictureExtent>(const QByteArray& picture)>;

    // The page for the Markdown file at `path`, rendered by a renderer of its own. Each picture the page would
    // carry, attached or inline as a "data:" address, is measured with `pixelSize`, when given, and one of too
    // many pixels (of all its frames together) is left out with a notice.
    static MarkdownResult<MarkdownPreview> render(const QString& path, const MarkdownConfig& config,
                                                  const MarkdownAssets& assets, Images images,
                                                  const PixelSize& pixelSize = {});

    // The page around an already rendered body. The notice, when given, is shown above the body; file
    // images are allowed by the page's content policy only when `allowFileImages` is true.
    static MarkdownResult<QString> page(const QString& body, const QString& title,
                                        const MarkdownConfig& config, const MarkdownAssets& assets,
                                        const std::optional<QString>& stylesheet,
                                        const std::optional<QString>& notice, bool allowFileImages);

private:
    // What the page holds before the body and after it.
    struct Frame final {
        QString head;
        QString tail;
    };
    static MarkdownResult<Frame> frame(const QString& title, const MarkdownConfig& config,
                                       const MarkdownAssets& assets, const std::optional<QString>& stylesheet,
                                       const std::optional<QString>& notice, bool allowFileImages);
};

} // namespace velto
