#pragma once

#include "json_kit/chunked_writer.h"
#include "json_kit/json_renderer.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace velto {

struct JSONConfig;

// The JSON resource folder: the viewer script "viewer.js" and the base stylesheet "base.css".
struct JSONAssets {
    QString directory;

    // The first folder that holds "viewer.js": where an installed program keeps it and next to the program
    // (programDataFolders()), then the build tree's and the source tree's folders recorded when the kit was
    // built, for the tests' programs; nothing when none has it.
    static std::optional<JSONAssets> locate();

    // The UTF-8 contents of a file in the folder.
    std::variant<QString, JSONError> text(const QString& name) const;
};

// A JSON or JSON Lines document as one complete, self-contained HTML page: the toolbar, the tree, the
// hidden raw view, the status bar, the document as embedded data and the viewer script, all inline. A
// document that does not parse gives the same page with an error banner and its numbered lines; one that
// fails only because it was cut at `byteLimit` is shown as its cut text in the raw view.
struct JSONPreview {
    // The page as UTF-8.
    QByteArray html;
    // The title given, not escaped.
    QString title;
    // The nodes rendered for JSON, the records for JSON Lines, 0 for the error view.
    qsizetype itemCount = 0;

    // At most this many bytes of a document are rendered.
    static constexpr qsizetype byteLimit = 4'194'304;

    // A document file as the page needs it.
    struct File {
        // At most one byte more than byteLimit: no more is read, whatever the file's size.
        QByteArray data;
        // The whole file's size.
        qint64 size = 0;
        // The file name, extension included.
        QString title;
        // ".jsonl" and ".ndjson" files are tried as JSON Lines first.
        bool isJSONL = false;
    };
    // Why a file could not be rendered: it could not be read, or is no regular file.
    struct ReadFailure {
        QString description;
    };
    // Reads the start of a file without blocking (see readFileStart).
    static std::variant<File, ReadFailure> readFile(const QString& filePath);

    // Reads and renders a file.
    static std::variant<JSONPreview, ReadFailure> render(const QString& filePath, const JSONConfig& config);
    // Renders document bytes with the located resource folder. Never fails: a document that is neither JSON
    // nor JSON Lines gives the error view, and missing resources give fallbacks.
    static JSONPreview render(const QByteArray& data, const QString& title, const JSONConfig& config,
                              bool isJSONL);
    // The same with a resource folder found by the caller, or none.
    static JSONPreview render(const QByteArray& data, const QString& title, const JSONConfig& config,
                              bool isJSONL, const std::optional<JSONAssets>& assets);

    // Hands the same page to `consumer` piece by piece, for a page that is written out rather than kept.
    // `documentSize` is the size of the whole document, of which `data` may be only the start (more than
    // byteLimit bytes of it are never used). Returns the item count.
    static qsizetype write(const QByteArray& data, qint64 documentSize, const QString& title,
                           const JSONConfig& config, bool isJSONL, const std::optional<JSONAssets>& assets,
                           const ChunkedWriter::Consumer& consumer);

private:
    static JSONPreview pageInMemory(const QByteArray& data, qint64 documentSize, const QString& title,
                                    const JSONConfig& config, bool isJSONL,
                                    const std::optional<JSONAssets>& assets);
};

namespace JSONSample {
// The document the settings show as a live preview, titled "sample.json".
QString text();
} // namespace JSONSample

} // namespace velto
