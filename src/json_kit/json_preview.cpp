/*
 * Turns JSON or JSON Lines bytes into one HTML page that carries its own styles, script and data.
 * A file is first read up to just past the size limit; those bytes, or bytes given directly by a
 * caller, then go through pageInMemory to write, which alone composes the page and hands it to a
 * consumer in pieces. There the document is cut if too large and parsed before the first piece
 * goes out, and the result selects one of three bodies: an empty tree for the script to fill, the
 * cut text, or an error banner over numbered lines. No state is kept between calls, so resources
 * are read again for each page.
 */
#include "json_kit/json_preview.h"

#include "base/bounded_file.h"
#include "base/byte_count.h"
#include "base/program_data.h"
#include "base/text_decoding.h"
#include "json_kit/json_config.h"
#include "json_kit/json_theme.h"

#include <QFile>
#include <QFileInfo>

namespace velto {
namespace {

// Stands in when base.css cannot be used. The custom properties are not defined here; a browser
// resolves them when the style applies, so the theme stylesheet may define them although it comes
// later in the page.
constexpr std::string_view fallbackBaseStylesheet =
    "body { margin: 0; background: var(--json-bg); color: var(--json-fg); font-family: var(--json-font); "
    "font-size: var(--json-font-size); }";
// Holds only a script comment, so the script element stays valid but does nothing: without
// viewer.js the tree element gets no rows.
constexpr std::string_view fallbackViewerScript = "// viewer loaded from file";

// The contents of a file when it can be read and is valid UTF-8.
std::optional<QByteArray> readUtf8Bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read that breaks off still returns the bytes it got, so the error has to be tested after
    // readAll; otherwise half a stylesheet or script could pass for a whole one.
    if (file.error() != QFileDevice::NoError || !isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

std::string_view view(const QByteArray& bytes) {
    // The result borrows the bytes. A temporary such as title.toUtf8() may be passed because it
    // lives until the end of the full expression, but a view kept longer needs a named array
    // behind it.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The error view's lines, numbered from 1, with the faulty one marked.
void writeErrorRows(ChunkedWriter& page, std::string_view text, qsizetype errorLine) {
    qsizetype number = 1;
    std::size_t start = 0;
    while (true) {
        // Rows are split at line feeds alone. "a\nb\n" gives three rows, the last one empty, and
        // empty text gives one empty row, so an error just after a final line feed still has a row
        // to mark.
        const std::size_t end = text.find('\n', start);
        page << "<div class=\"code-row" << (number == errorLine ? " err-line" : "")
             << "\"><span class=\"line-num\">" << std::to_string(number)
             << "</span><span class=\"line-code\">";
        page.escaped(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        page << "</span></div>";
        if (end == std::string_view::npos)
            break;
        // After a final line feed, start equals the text's size. Both find and substr accept that
        // position, which yields the last empty row and then ends the loop.
        start = end + 1;
        ++number;
    }
}

} // namespace

JSONPreview JSONPreview::pageInMemory(const QByteArray& data, qint64 documentSize, const QString& title,
                                      const JSONConfig& config, bool isJSONL,
                                      const std::optional<JSONAssets>& assets) {
    JSONPreview preview;
    preview.title = title;
    std::string html;
    preview.itemCount = write(data, documentSize, title, config, isJSONL, assets,
                              [&](std::string_view chunk) { html += chunk; });
    // The string is taken only after write has returned, when its local ChunkedWriter is gone;
    // nothing in write flushes that writer explicitly.
    preview.html = QByteArray::fromStdString(html);
    return preview;
}

std::optional<JSONAssets> JSONAssets::locate() {
    const QStringList candidates = programDataFolders(QStringLiteral("json"))
                                   << QStringLiteral(VELTO_JSON_BUILD_RESOURCES)
                                   << QStringLiteral(VELTO_JSON_SOURCE_RESOURCES);
    for (const QString& folder : candidates) {
        // Existence of the script alone selects a folder. The base stylesheet is not looked for
        // here, so a folder without it still wins and write falls back for that one file.
        if (QFileInfo::exists(folder + QStringLiteral("/viewer.js")))
            return JSONAssets{folder};
    }
    return std::nullopt;
}

std::variant<QString, JSONError> JSONAssets::text(const QString& name) const {
    if (const std::optional<QByteArray> bytes = readUtf8Bytes(directory + QLatin1Char('/') + name))
        return QString::fromUtf8(*bytes);
    // An absent file, a failed read and invalid UTF-8 all end in this same error.
    return JSONError::missingAsset(name);
}

std::variant<JSONPreview::File, JSONPreview::ReadFailure> JSONPreview::readFile(const QString& filePath) {
    // One byte past the limit tells where a character starts there.
    auto read = readFileStart(filePath, byteLimit + 1);
    if (const auto* error = std::get_if<FileReadError>(&read))
        return ReadFailure{error->reason};
    FileStart& start = std::get<FileStart>(read);
    const QFileInfo info(filePath);
    // The suffix is what follows the last dot, in lower case: "Log.JSONL" counts as JSON Lines,
    // "log.jsonl.gz" does not.
    const QString extension = info.suffix().toLower();
    return File{std::move(start.bytes), std::max<qint64>(start.size, start.bytes.size()), info.fileName(),
                extension == QLatin1String("jsonl") || extension == QLatin1String("ndjson")};
}

std::variant<JSONPreview, JSONPreview::ReadFailure> JSONPreview::render(const QString& filePath,
                                                                        const JSONConfig& config) {
    auto read = readFile(filePath);
    if (auto* failure = std::get_if<ReadFailure>(&read))
        return std::move(*failure);
    const File& file = std::get<File>(read);
    // The size is passed apart from the data because the data stops one byte past the limit: for a
    // file of 10,000,000 bytes, data holds 4,194,305, and the notice must still name the full
    // size.
    return pageInMemory(file.data, file.size, file.title, config, file.isJSONL, JSONAssets::locate());
}

JSONPreview JSONPreview::render(const QByteArray& data, const QString& title, const JSONConfig& config,
                                bool isJSONL) {
    return render(data, title, config, isJSONL, JSONAssets::locate());
}

JSONPreview JSONPreview::render(const QByteArray& data, const QString& title, const JSONConfig& config,
                                bool isJSONL, const std::optional<JSONAssets>& assets) {
    // The bytes given are taken as the whole document, so their own count is its size; write still
    // cuts them when they exceed the limit.
    return pageInMemory(data, data.size(), title, config, isJSONL, assets);
}

qsizetype JSONPreview::write(const QByteArray& data, qint64 documentSize, const QString& title,
                             const JSONConfig& config, bool isJSONL, const std::optional<JSONAssets>& assets,
                             const ChunkedWriter::Consumer& consumer) {
    const QString fullSize = formatByteCount(documentSize);
    QString notice;
    QByteArray document = data;
    // Either size can show that something is left out: data may be exactly at the limit while the
    // document goes on, or be longer than the size stated. A document of exactly 4,194,304 bytes
    // is shown whole, without a notice.
    if (documentSize > byteLimit || data.size() > byteLimit) {
        notice = QStringLiteral("Showing the first 4 MB of %1.").arg(fullSize);
        document = utf8Prefix(data, byteLimit);
    }

    // These own the bytes that the views written further down point into, so they must live until
    // the page is done. Each falls back separately, and both stay empty without a folder.
    std::optional<QByteArray> baseStylesheet;
    std::optional<QByteArray> viewerScript;
    if (assets) {
        baseStylesheet = readUtf8Bytes(assets->directory + QStringLiteral("/base.css"));
        viewerScript = readUtf8Bytes(assets->directory + QStringLiteral("/viewer.js"));
    }
    const QByteArray themeStylesheet = JSONStyle::css(config).toUtf8();
    // Parsing comes before any output because the toolbar's visibility, near the top of the page,
    // already depends on it. The last branch below dereferences the error untested, so it relies
    // on the result being one of these two types.
    const auto parsed = JSONRenderer::read(document, isJSONL);
    const auto* success = std::get_if<JSONRenderer::ParsedDocument>(&parsed);
    const auto* error = std::get_if<JSONRenderer::ReadError>(&parsed);
    // A document cut at the limit stops before its end: an error where the text stops is the cut's, not the
    // file's, so the text is shown as it is, without the banner.
    const bool cutShort = error && !notice.isEmpty() && error->endedEarly;

    ChunkedWriter page(consumer);
    // The policy refuses every load except inline styles, inline scripts and data: images, so
    // anything added to the page must be inline too. It governs only what follows it, hence its
    // place ahead of the style and script elements.
    page << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
            "'unsafe-inline'; "
            "script-src 'unsafe-inline'; img-src data:;\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page.escaped(view(title.toUtf8()));
    // The theme follows the base stylesheet so that its rules win at equal specificity. Both go in
    // unescaped, since browsers decode no entities inside a style element. The toolbar is hidden
    // rather than left out when parsing fails, so its element ids exist in every outcome.
    page
        << "</title>\n<style>\n"
        << (baseStylesheet ? view(*baseStylesheet) : fallbackBaseStylesheet) << "\n</style>\n<style>\n"
        << view(themeStylesheet) << "\n</style>\n</head>\n<body>\n"
        << "<div class=\"velto-json-app\">\n"
        << "    <header class=\"velto-toolbar\" style=\"" << (success ? "" : "display:none;") << "\">\n"
        << "        <div class=\"toolbar-left\">\n"
        << "            <button class=\"t-btn\" id=\"btn-expand-all\" title=\"Expand All Nodes\">+</button>\n"
        << "            <button class=\"t-btn\" id=\"btn-collapse-all\" title=\"Collapse All "
           "Nodes\">\u2212</button>\n"
        << "            <span class=\"toolbar-divider\"></span>\n"
        << "            <button class=\"t-btn t-btn-sm\" id=\"btn-lvl-1\" title=\"Collapse to Level "
           "1\">L1</button>\n"
        << "            <button class=\"t-btn t-btn-sm\" id=\"btn-lvl-2\" title=\"Collapse to Level "
           "2\">L2</button>\n"
        << "            <button class=\"t-btn t-btn-sm\" id=\"btn-lvl-3\" title=\"Collapse to Level "
           "3\">L3</button>\n"
        << "            <span class=\"toolbar-divider\"></span>\n"
        << "            <button class=\"t-btn active\" id=\"btn-view-tree\">Tree</button>\n"
        << "            <button class=\"t-btn\" id=\"btn-view-raw\">Raw</button>\n"
        << "        </div>\n"
        << "        <div class=\"toolbar-right\">\n"
        << "            <input type=\"text\" id=\"json-search\" placeholder=\"Filter / Search...\" "
           "spellcheck=\"false\" autocomplete=\"off\" />\n"
        << "            <button class=\"t-btn\" id=\"btn-copy\" title=\"Copy Formatted JSON\">Copy</button>\n"
        << "        </div>\n"
        << "    </header>\n"
        << "    ";
    if (!notice.isEmpty()) {
        page << "<div class=\"velto-notice\">";
        page.escaped(view(notice.toUtf8()));
        page << "</div>";
    }
    page << "\n    <main class=\"velto-content\" id=\"content-container\">\n        ";

    // Stays 0 for both bodies without a tree, and is what the caller gets back.
    qsizetype itemCount = 0;
    QString meta;
    // The document as text, where it is shown as text rather than as a tree.
    QByteArray plainText;
    if (success) {
        // The viewer script builds the tree from the embedded document, and the raw view's text when it is
        // first shown; the page carries the document only there.
        // A screen reader reads the viewer's rows as a tree named after the document.
        page << "<div id=\"tree-view\" class=\"json-view active\">\n    <div class=\"tree-root\" role=\"tree\" "
                "aria-label=\"";
        page.escaped(view(title.toUtf8()));
        // The presence of data-lines is the flag; it has no value. It follows the form the reader
        // settled on, not the isJSONL argument, which only reflects what the caller expected.
        page << "\" data-depth=\"" << std::to_string(config.defaultExpandDepth) << '"'
             << (success->isJSONLines ? " data-lines" : "")
             << "></div>\n</div>\n<pre id=\"raw-view\" class=\"json-view json-raw-code\" "
                "style=\"display:none;\"></pre>";
        itemCount = JSONRenderer::itemCount(*success);
        // The two-string arg fills %1 and %2 in one pass, which leaves %3 as the lowest marker for
        // the count.
        meta =
            QStringLiteral("%1 \u2022 %2 \u2022 %3 nodes")
                .arg(success->isJSONLines ? QStringLiteral("JSON Lines") : QStringLiteral("JSON"), fullSize)
                .arg(itemCount);
    } else if (cutShort) {
        // The page declares UTF-8 and the document may be in another encoding, so its text is
        // decoded and encoded anew. The result is kept because the data element further down needs
        // it again.
        plainText = decodeText(document).toUtf8();
        page << "<pre id=\"raw-view\" class=\"json-view json-raw-code active\">";
        page.escaped(view(plainText));
        page << "</pre>";
        // Nothing was parsed, so the label can only follow the caller's isJSONL, and there is no
        // node count to give.
        meta = QStringLiteral("%1 \u2022 %2")
                   .arg(isJSONL ? QStringLiteral("JSON Lines") : QStringLiteral("JSON"), fullSize);
    } else {
        const JSONRenderer::ReadError& info = *error;
        plainText = decodeText(document).toUtf8();
        page << "<div class=\"json-error-banner\">\n    <div class=\"error-title\">\u26A0\uFE0F Invalid "
                "JSON</div>\n"
                "    <div class=\"error-desc\">";
        page.escaped(view(info.message.toUtf8()));
        page << "</div>\n</div>\n<div class=\"json-error-view\">\n    ";
        writeErrorRows(page, view(plainText), info.line);
        page << "\n</div>";
        meta = QStringLiteral("Syntax Error at line %1, column %2").arg(info.line).arg(info.column);
    }

    page << "\n    </main>\n"
         << "    <footer class=\"velto-statusbar\">\n"
         << "        <span class=\"status-path\" id=\"status-path\" title=\"Click to copy "
            "JSONPath\">$</span>\n"
         << "        <span class=\"status-meta\">";
    page.escaped(view(meta.toUtf8()));
    // A script element of this type is data that the browser does not run. It stands before the
    // viewer script so that it is already in the page when that script starts.
    page << "</span>\n    </footer>\n</div>\n<script type=\"application/json\" id=\"velto-raw-data\">";
    // Escaping keeps a string that contains "</script>" from closing the element early. Entities
    // are not decoded inside script elements, so whatever reads this text receives it in escaped
    // form.
    if (success)
        JSONRenderer::writeText(*success, page, JsonEmbedding::Html);
    else
        page.escaped(view(plainText));
    // Placed last because an inline script runs as soon as it is parsed, and by then the toolbar,
    // content and status bar exist.
    page << "</script>\n<script>\n"
         << (viewerScript ? view(*viewerScript) : fallbackViewerScript) << "\n</script>\n</body>\n</html>";
    return itemCount;
}

namespace JSONSample {

QString text() {
    // The raw literal lets the quotes stand unescaped. The sample mixes nested objects, an array,
    // strings, an integer, a fraction, true and null, so a preview shows each of these; it must
    // remain valid JSON or the error view appears instead.
    return QStringLiteral(R"({
  "name": "Velto",
  "version": "0.10.4",
  "features": {
    "inputSource": true,
    "quickLook": [
      "markdown",
      "json"
    ],
    "hyperKey": {
      "modifier": "Right Command",
      "leaderMode": true
    }
  },
  "stats": {
    "activeUsers": 1280,
    "avgLatencyMs": 0.42,
    "errorRate": null
  },
  "website": "https://korvane.com/velto"
})");
}

} // namespace JSONSample
} // namespace velto
