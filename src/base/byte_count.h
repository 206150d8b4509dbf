#pragma once

#include <QString>

class QLocale;

namespace velto {

// How a byte count is scaled: files in decimal units (1 KB = 1,000 bytes), memory in binary ones (1 KB =
// 1,024 bytes), as memory sizes are read.
enum class ByteCountStyle { file, memory };

// A byte count as people read sizes: "Zero KB", "1 byte", "N bytes" below 1,000, then KB without decimals,
// MB with one and GB and larger with two, rounded, trailing zeros dropped ("4.2 MB", "1 MB").
QString formatByteCount(qint64 bytes, ByteCountStyle style = ByteCountStyle::file);
// The same count in the language of `locale`: its decimal point and its names of the units and of bytes,
// from ICU's locale data ("4,2 MB" in German, "4,2 Mo" in French, "0 KB" for nothing); English as above.
QString formatByteCount(qint64 bytes, ByteCountStyle style, const QLocale& locale);

} // namespace velto
