#include "platform/linux/x11/message_catalog.h"

#include <QFile>
#include <QtEndian>

namespace velto {
namespace {

constexpr quint32 magic = 0x950412de;
// The headers of catalogs larger than this are not trusted.
constexpr qsizetype largestCatalog = 64 * 1024 * 1024;

// A 32-bit number of the catalog at `offset`, in the catalog's byte order; nothing past its end.
std::optional<quint32> numberAt(const QByteArray& bytes, qsizetype offset, bool bigEndian) {
    if (offset < 0 || offset + 4 > bytes.size())
        return std::nullopt;
    const auto* at = reinterpret_cast<const uchar*>(bytes.constData() + offset);
    return bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
}

// The string that the table entry `index` of the table at `table` describes (its length, then its offset).
std::optional<QByteArray> stringAt(const QByteArray& bytes, quint32 table, quint32 index, bool bigEndian) {
    const qsizetype entry = qsizetype(table) + qsizetype(index) * 8;
    const std::optional<quint32> length = numberAt(bytes, entry, bigEndian);
    const std::optional<quint32> offset = numberAt(bytes, entry + 4, bigEndian);
    if (!length || !offset || qsizetype(*offset) + qsizetype(*length) > bytes.size())
        return std::nullopt;
    return bytes.mid(*offset, *length);
}

} // namespace

std::optional<MessageCatalog> MessageCatalog::find(const QString& domain, const QLocale& language,
                                                   const QString& localeFolder) {
    // "zh_CN" and "zh_TW" are the Chinese scripts' folders; other languages have folders of their own.
    const QString full = language.name();
    for (const QString& folder : {full, full.section(u'_', 0, 0)}) {
        QFile file(QStringLiteral("%1/%2/LC_MESSAGES/%3.mo").arg(localeFolder, folder, domain));
        if (file.size() > largestCatalog || !file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<MessageCatalog> catalog = parse(file.readAll()))
            return catalog;
    }
    return std::nullopt;
}

std::optional<MessageCatalog> MessageCatalog::parse(const QByteArray& bytes) {
    const std::optional<quint32> little = numberAt(bytes, 0, false);
    if (!little)
        return std::nullopt;
    const bool bigEndian = *little != magic;
    if (bigEndian && numberAt(bytes, 0, true) != magic)
        return std::nullopt;
    const std::optional<quint32> count = numberAt(bytes, 8, bigEndian);
    const std::optional<quint32> originals = numberAt(bytes, 12, bigEndian);
    const std::optional<quint32> translations = numberAt(bytes, 16, bigEndian);
    if (!count || !originals || !translations)
        return std::nullopt;
    MessageCatalog catalog;
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<QByteArray> original = stringAt(bytes, *originals, i, bigEndian);
        const std::optional<QByteArray> translation = stringAt(bytes, *translations, i, bigEndian);
        if (!original || !translation)
            return std::nullopt;
        // The header (the empty original), entries with a context ("context\4original") and plural forms
        // ("singular\0plural") are not names; an empty translation is none.
        if (original->isEmpty() || original->contains('\4') || original->contains('\0') ||
            translation->isEmpty())
            continue;
        catalog.translations_.insert(QString::fromUtf8(*original),
                                     QString::fromUtf8(translation->constData()));
    }
    return catalog;
}

std::optional<QString> MessageCatalog::translate(const QString& original) const {
    const auto found = translations_.constFind(original);
    if (found == translations_.cend())
        return std::nullopt;
    return *found;
}

} // namespace velto
