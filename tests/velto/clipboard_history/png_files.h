#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace velto::test {

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size())),
        crc.data());
    return chunk + body + crc;
}

// PNG colour types.
enum class PngColour : char { grey = 0, rgb = 2 };

// A PNG of 8-bit samples that claims a picture of this size, followed by `pixelData` compressed.
inline QByteArray pngWithData(quint32 width, quint32 height, PngColour colour, const QByteArray& pixelData) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = static_cast<char>(colour);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixelData) +
           pngChunk("IEND", {});
}

// A whole, valid black RGB picture: small on disk (every row compresses to almost nothing), large once
// decoded, four bytes a pixel.
inline QByteArray blackPng(quint32 width, quint32 height) {
    // Each row: the filter byte, then three zero bytes a pixel.
    const QByteArray row(1 + 3 * qsizetype(width), '\0');
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    QByteArray compressed;
    QByteArray buffer(64 * 1024, '\0');
    const auto drain = [&](int flush) {
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    for (quint32 y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&stream);
    return pngWithData(width, height, PngColour::rgb, compressed);
}

} // namespace velto::test
