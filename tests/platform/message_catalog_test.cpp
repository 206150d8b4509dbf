// The compiled gettext catalogs that the layout names are translated from: what is read and what is left out.
#include "platform/linux/x11/message_catalog.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velto {
namespace {

// A catalog's bytes as msgfmt writes them (without a hash table), in either byte order.
QByteArray compiled(const std::vector<std::pair<QByteArray, QByteArray>>& entries, bool bigEndian = false) {
    const auto number = [bigEndian](quint32 value) {
        QByteArray bytes(4, '\0');
        if (bigEndian)
            qToBigEndian(value, bytes.data());
        else
            qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const quint32 count = quint32(entries.size());
    const quint32 originals = 28;
    // The header is seven numbers, 28 bytes, and a table entry is a length and an offset, 8 bytes.
    // For one entry the originals' table starts at 28, the translations' at 36 and the strings at
    // 44.
    const quint32 translations = originals + 8 * count;
    quint32 strings = translations + 8 * count;
    QByteArray tables;
    QByteArray text;
    // Originals of all entries go first, then all translations: both tables share one buffer, and
    // the second has to begin at the offset computed above.
    for (const bool translated : {false, true}) {
        for (const auto& [original, translation] : entries) {
            const QByteArray& string = translated ? translation : original;
            // The offset is taken before the string is appended, and the length leaves out the
            // closing NUL. With German to Deutsch alone: length 6 at 44, then length 7 at 51.
            tables += number(quint32(string.size())) + number(strings + quint32(text.size()));
            text += string + '\0';
        }
    }
    return number(0x950412de) + number(0) + number(count) + number(originals) + number(translations) +
           number(0) + number(strings) + tables + text;
}

TEST(MessageCatalog, ReadsTheTranslationsOfPlainEntriesInEitherByteOrder) {
    // The plural entry gives its sizes because its texts hold a NUL: 3 + 1 + 4 bytes and 5 + 1 +
    // 6. German also stands under a context, which must not replace the plain entry.
    const std::vector<std::pair<QByteArray, QByteArray>> entries{
        {"", "Content-Type: text/plain; charset=UTF-8\n"},
        {"German", "Deutsch"},
        {"layout\4German", "Deutsch (Kontext)"},
        {QByteArray("key\0keys", 8), QByteArray("Taste\0Tasten", 12)},
        {"Untranslated", ""},
    };
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::optional<MessageCatalog> catalog = MessageCatalog::parse(compiled(entries, bigEndian));
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->translate(QStringLiteral("German")), QStringLiteral("Deutsch"));
        EXPECT_EQ(catalog->translate(QString()), std::nullopt) << "the header is no name";
        EXPECT_EQ(catalog->translate(QStringLiteral("Untranslated")), std::nullopt);
        EXPECT_EQ(catalog->translate(QStringLiteral("key")), std::nullopt) << "a plural form is no name";
        EXPECT_EQ(catalog->translate(QStringLiteral("French")), std::nullopt);
    }
}

TEST(MessageCatalog, RefusesWhatIsNoCatalog) {
    QByteArray cut = compiled({{"German", "Deutsch"}});
    // Of 59 bytes 49 are left: the header and both tables are whole, but the text at 44 ends after
    // "Germa".
    cut.chop(10);
    // A table entry that points past the end.
    QByteArray pointsOut = compiled({{"German", "Deutsch"}});
    // Byte 28 begins the first original's entry; its offset follows the four bytes of its length.
    qToLittleEndian(quint32(1'000'000), pointsOut.data() + 28 + 4);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a catalog at all"), cut, pointsOut})
        EXPECT_FALSE(MessageCatalog::parse(bytes)) << bytes.size();
    EXPECT_FALSE(MessageCatalog::find(QStringLiteral("no-such-domain"), QLocale(QLocale::German)));
}

} // namespace
} // namespace velto
