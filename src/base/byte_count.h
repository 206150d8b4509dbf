#pragma once

#include <QString>

namespace velto {

// A byte count as people read file sizes, in decimal units: "Zero KB", "1 byte", "N bytes" below 1,000,
// then KB without decimals, MB with one and GB and larger with two, rounded, trailing zeros dropped
// ("4.2 MB", "1 MB").
QString formatByteCount(qint64 bytes);

} // namespace velto
