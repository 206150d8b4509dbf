/*
 * Checks how byte counts become text, in powers of 1000 for files and of 1024 for memory, and how
 * resident memory is read from a statm record. The formatting tests walk tables of a count and its
 * exact text, so each row pins rounding, unit choice and wording together. Calls without a locale
 * expect English; the last table passes one, and separators, spacing and unit names follow it.
 */
#include "base/byte_count.h"
#include "base/own_memory.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(ByteCount, FormatsInDecimalUnits) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // Kilobytes are whole, megabytes carry up to one decimal and gigabytes up to two, with
    // trailing zeros dropped. Rounding can lift a value into the next unit: 999,500 bytes is 999.5
    // KB, which rounds to 1000 KB and is shown as 1 MB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'050'000, "1.1 MB"},
        {4'194'304, "4.2 MB"},
        {4'194'305, "4.2 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'500'000'000, "1.5 GB"},
        {2'000'000'000'000, "2 TB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes), QString::fromUtf8(c.expected));
    }
}

TEST(ByteCount, FormatsMemoryInBinaryUnits) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // The step is 1024, so 1000 is still counted in bytes, and 1536 / 1024 = 1.5 rounds up to 2
    // KB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1'000, "1000 bytes"},
        {1'024, "1 KB"},
        {1'535, "1 KB"},
        {1'536, "2 KB"},
        {1'048'576, "1 MB"},
        {32'505'856, "31 MB"},
        {8'808'038, "8.4 MB"},
        {1'073'741'824, "1 GB"},
        {std::numeric_limits<qint64>::max(), "8 EB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes, ByteCountStyle::memory), QString::fromUtf8(c.expected));
    }
}

TEST(ByteCount, FollowsTheLanguageOfTheLocale) {
    struct Case {
        const char* locale;
        qint64 bytes;
        ByteCountStyle style;
        const char* expected;
    };
    // What ICU's data says in each language; English keeps the words above.
    const Case cases[] = {
        {"en", 0, ByteCountStyle::file, "Zero KB"},
        {"en", 4'194'304, ByteCountStyle::file, "4.2 MB"},
        {"de", 0, ByteCountStyle::file, "0 kB"},
        {"de", 4'194'304, ByteCountStyle::file, "4,2 MB"},
        {"de", 12, ByteCountStyle::file, "12 Byte"},
        {"fr", 0, ByteCountStyle::file, "0\u202Fko"},
        {"fr", 1'234'567'890, ByteCountStyle::file, "1,23\u202FGo"},
        {"ko", 0, ByteCountStyle::file, "0kB"},
        {"ko", 8'808'038, ByteCountStyle::memory, "8.4MB"},
        {"es", 1'050'000, ByteCountStyle::file, "1,1 MB"},
        {"ja", 1'500, ByteCountStyle::file, "2 KB"},
        {"zh-Hans", 1'000'000, ByteCountStyle::file, "1 MB"},
        {"zh-Hant", 999, ByteCountStyle::file, "999 byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.bytes));
        EXPECT_EQ(formatByteCount(c.bytes, c.style, QLocale(QString::fromLatin1(c.locale))),
                  QString::fromUtf8(c.expected));
    }
}

TEST(OwnMemory, ReadsResidentPagesOfStatm) {
    // The second field counts resident pages: 750 pages of 4096 bytes are 3,072,000 bytes. An
    // empty record, one without that field and one where it is not a number give 0.
    EXPECT_EQ(residentBytesOfStatm("2000 750 300 10 0 500 0\n", 4'096), 750 * 4'096);
    EXPECT_EQ(residentBytesOfStatm("", 4'096), 0);
    EXPECT_EQ(residentBytesOfStatm("2000", 4'096), 0);
    EXPECT_EQ(residentBytesOfStatm("2000 x 1", 4'096), 0);
    EXPECT_GT(residentMemoryBytes(), 0);
}

} // namespace
} // namespace velto
