/*
 * Reads a file of bounded size and decodes it strictly as UTF-8.
 */
#include "base/utf8_file.h"

#include "base/bounded_file.h"

#include <QStringDecoder>

namespace velto {

std::optional<QString> readUtf8File(const QString& path, qint64 maxBytes) {
    const auto read = readSmallFile(path, maxBytes);
    const auto* bytes = std::get_if<QByteArray>(&read);
    if (!bytes)
        return std::nullopt;
    // Stateless: a sequence cut off at the end counts as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace velto
