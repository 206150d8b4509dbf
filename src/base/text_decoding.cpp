/*
 * Turns bytes of uncertain encoding into text and checks or repairs UTF-8. One scanner, which
 * reports how far a sequence is well formed, serves the validity check, the sequence length and
 * the replacing decoder, so they agree on what is invalid. decodeText instead runs strict Qt and
 * iconv decoders in turn, each yielding nothing on bad input so that the next can try, and ends
 * with a lenient pass.
 */
#include "base/text_decoding.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace velto {
namespace {

constexpr char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Owns one iconv conversion descriptor.
class IconvHandle final {
public:
    IconvHandle(const char* to, const char* from)
        : handle_(::iconv_open(to, from)) {}
    ~IconvHandle() {
        if (isOpen())
            ::iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // iconv_open signals failure with -1, not null, so the destructor needs this test before it
    // closes.
    bool isOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

std::optional<QString> decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error; a stateful decoder would hold it
    // back for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// How the sequence at `at` fares: the length its lead byte announces (0 for a byte that cannot lead) and how
// many of its bytes, from the lead on, fit the well-formed ranges before the first that does not.
struct Utf8Scan {
    qsizetype announced = 0;
    qsizetype fitting = 0;
};

// Reads the byte at `at` unchecked, so `at` must lie inside bytes; the later bytes are checked
// against the end.
Utf8Scan scanUtf8Sequence(QByteArrayView bytes, qsizetype at) {
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80)
        return {1, 1};
    qsizetype length = 0;
    // The range of the second byte is narrower after some lead bytes: that excludes overlong forms,
    // UTF-16 surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }
    qsizetype fitting = 1;
    // E2 82 41 gives {3, 2}, as 41 is no continuation byte; E0 80 gives {3, 1}, as 80 is below the
    // A0 that E0 demands.
    for (; fitting < length && at + fitting < bytes.size(); ++fitting) {
        const unsigned char next = byteAt(at + fitting);
        if (fitting == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
            break;
    }
    return {length, fitting};
}

} // namespace

qsizetype utf8SequenceLength(QByteArrayView bytes, qsizetype at) {
    const Utf8Scan scan = scanUtf8Sequence(bytes, at);
    return scan.announced != 0 && scan.fitting == scan.announced ? scan.announced : 0;
}

bool isValidUtf8(QByteArrayView bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QByteArray toValidUtf8(const QByteArray& bytes) {
    if (isValidUtf8(bytes))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

QString decodeUtf8Replacing(QByteArrayView bytes) {
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    qsizetype validFrom = 0;
    while (at < bytes.size()) {
        const Utf8Scan scan = scanUtf8Sequence(bytes, at);
        if (scan.announced != 0 && scan.fitting == scan.announced) {
            at += scan.announced;
            continue;
        }
        // The valid run before the bad part is decoded in one piece. For 61 E2 82 62 the scan at 1
        // gives {3, 2}: "a" and one U+FFFD are added, at and validFrom become 3, and the last
        // append adds "b".
        text += QString::fromUtf8(bytes.sliced(validFrom, at - validFrom));
        text += QChar::ReplacementCharacter;
        // A byte that cannot lead has a fitting count of 0; stepping at least 1 keeps the loop
        // moving.
        at += qMax<qsizetype>(scan.fitting, 1);
        validFrom = at;
    }
    text += QString::fromUtf8(bytes.sliced(validFrom));
    return text;
}

QByteArray utf8Prefix(const QByteArray& bytes, qsizetype maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes;
    // A negative limit counts as 0. The size check above keeps bytes[cut] in range.
    qsizetype cut = qMax<qsizetype>(maxBytes, 0);
    // Looks at the first byte left out: for C3 A9 with a limit of 1 that is A9, so the cut moves
    // back to 0 and the result is empty.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

bool hasUtf16ByteOrderMark(QByteArrayView bytes) {
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

QByteArrayView withoutUtf8ByteOrderMark(QByteArrayView bytes) {
    // The result is a view into the caller's bytes, which must outlive it.
    return bytes.startsWith(utf8ByteOrderMark) ? bytes.sliced(3) : bytes;
}

std::optional<QString> decodeGb18030(const QByteArray& bytes) {
    IconvHandle converter("UTF-8", "GB18030");
    if (!converter.isOpen())
        return std::nullopt;
    // A character takes at most one and a half times as many bytes in UTF-8 as in GB 18030.
    QByteArray output(bytes.size() * 2 + 4, Qt::Uninitialized);
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        // A character cut short at the end also fails here, so the input converts whole or not at
        // all.
        if (::iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
    }
    output.truncate(out - output.constData());
    return QString::fromUtf8(output);
}

QString decodeText(const QByteArray& bytes) {
    // UTF-8 goes before GB 18030 because its multibyte text often passes as GB 18030 too. UTF-16
    // with a mark cannot be taken here, since FF and FE never occur in UTF-8.
    if (auto text = decodeStrictly(QStringConverter::Utf8, withoutUtf8ByteOrderMark(bytes)))
        return *text;
    if (hasUtf16ByteOrderMark(bytes)) {
        // The decoder reads the byte order from the mark and drops it.
        if (auto text = decodeStrictly(QStringConverter::Utf16, bytes))
            return *text;
    }
    if (auto text = decodeGb18030(bytes))
        return *text;
    return QString::fromUtf8(withoutUtf8ByteOrderMark(bytes));
}

} // namespace velto
