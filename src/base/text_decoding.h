#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace velto {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `at`, or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a cut end).
qsizetype utf8SequenceLength(QByteArrayView bytes, qsizetype at);

bool isValidUtf8(QByteArrayView bytes);

// The bytes themselves when they are valid UTF-8, otherwise a copy with every invalid sequence replaced
// by U+FFFD.
QByteArray toValidUtf8(const QByteArray& bytes);

// The text of UTF-8 bytes with one U+FFFD for each maximal ill-formed part (a character cut short counts
// once), as the Unicode standard recommends; QString::fromUtf8 puts one for each byte.
QString decodeUtf8Replacing(QByteArrayView bytes);

// The longest prefix of at most `maxBytes` bytes that does not end inside a UTF-8 sequence: the cut moves
// back over continuation bytes, so a character that does not fit is dropped whole.
QByteArray utf8Prefix(const QByteArray& bytes, qsizetype maxBytes);

// The text of a document whose encoding is not declared, trying in turn strict UTF-8 (a byte-order mark
// at the start is skipped), UTF-16 when the bytes begin with a byte-order mark, GB 18030, and finally
// UTF-8 with U+FFFD for every invalid sequence, which always succeeds.
QString decodeText(const QByteArray& bytes);

// The text of bytes in GB 18030, or nothing when they are not valid in it.
std::optional<QString> decodeGb18030(const QByteArray& bytes);

// Whether the bytes begin with a UTF-16 byte-order mark (FF FE or FE FF).
bool hasUtf16ByteOrderMark(QByteArrayView bytes);

// The bytes without a leading UTF-8 byte-order mark.
QByteArrayView withoutUtf8ByteOrderMark(QByteArrayView bytes);

} // namespace velto
