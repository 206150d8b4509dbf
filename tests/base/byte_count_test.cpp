#include "base/byte_count.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(ByteCount, FormatsInDecimalUnits) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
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

} // namespace
} // namespace velto
