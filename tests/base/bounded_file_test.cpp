/*
 * Checks the two bounded readers on real files: readFileStart, which gives the first bytes of a
 * file along with its full size, and readSmallFile, which gives the whole content or an error. The
 * first test builds one entry of each awkward sort in a temporary home, then runs a table of cases
 * through outcome(), which flattens a result or an error into one string to compare. A sparse file
 * is checked apart from the table, as its bytes contain zeros.
 */
#include "base/bounded_file.h"

#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

using Kind = FileReadError::Kind;

// What reading the start of a file gave: its bytes and size, or the kind and reason of the failure.
std::string outcome(const QString& path, qint64 maxBytes, Links links) {
    const auto read = readFileStart(path, maxBytes, links);
    if (const auto* error = std::get_if<FileReadError>(&read)) {
        // Indexed by the value of the enum, so the order here must match the declaration of
        // FileReadError::Kind, and a new kind needs an entry.
        const char* kinds[] = {"missing", "not regular", "link", "failed"};
        return std::string(kinds[static_cast<int>(error->kind)]) + ": " + error->reason.toStdString();
    }
    const FileStart& start = std::get<FileStart>(read);
    // The size is that of the whole file, not of the bytes read: "hello" with a limit of 3 gives
    // "hel of 5".
    return start.bytes.toStdString() + " of " + std::to_string(start.size);
}

TEST(BoundedFile, ReadsOnlyRegularFilesAndNeverPastTheLimit) {
    test::TempHome home;
    home.write("small", "hello");
    home.write("empty", "");
    const QByteArray path = QFile::encodeName(home.file("pipe"));
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", home.file("zero")));
    ASSERT_TRUE(QFile::link(home.file("small"), home.file("link")));
    ASSERT_TRUE(QFile::link(home.file("nowhere"), home.file("dangling")));
    // A link to itself, which the system gives up resolving; unlike the dangling link, this is
    // reported as a failure and not as missing.
    ASSERT_TRUE(QFile::link(home.file("loop"), home.file("loop")));
    // Two gigabytes that take no room on disk.
    {
        QFile sparse(home.file("sparse"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write("start");
        // Growing the file past the 5 bytes written leaves a hole that reads as zeros.
        ASSERT_TRUE(sparse.resize(2'000'000'000));
    }
    struct Case {
        const char* name;
        qint64 maxBytes;
        std::string expected;
        // Rows that name no policy follow links.
        Links links = Links::follow;
    };
    // The reasons after "missing" and "failed" are the system's own error texts. The test does not
    // create `run` itself, so that row relies on the temporary home having such a folder.
    const Case cases[] = {
        {"small", 100, "hello of 5"},
        {"small", 3, "hel of 5"},
        {"small", 5, "hello of 5"}, // the limit is the size: read without a byte to spare
        {"empty", 100, " of 0"},
        {"link", 100, "hello of 5"},
        {"pipe", 100, "not regular: not a regular file"}, // no writer: would block a plain open
        {"zero", 100, "not regular: not a regular file"}, // endless
        {"run", 100, "not regular: not a regular file"},  // a folder
        {"missing", 100, "missing: No such file or directory"},
        {"dangling", 100, "missing: No such file or directory"},
        {"loop", 100, "failed: Too many levels of symbolic links"},
        // A folder of our own: a link there is refused, whatever it points to.
        {"small", 100, "hello of 5", Links::refuse},
        {"link", 100, "link: a symbolic link", Links::refuse},
        {"zero", 100, "link: a symbolic link", Links::refuse},
        {"dangling", 100, "link: a symbolic link", Links::refuse},
        {"pipe", 100, "not regular: not a regular file", Links::refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == Links::refuse ? ", links refused" : ""));
        // A mismatch does not end the loop, so one run shows every failing row, named by the
        // trace.
        EXPECT_EQ(outcome(home.file(c.name), c.maxBytes, c.links), c.expected);
    }
    const auto sparse = readFileStart(home.file("sparse"), 8);
    ASSERT_TRUE(std::holds_alternative<FileStart>(sparse));
    // 5 written bytes and 3 from the hole fill the limit of 8. The explicit length is needed, or
    // the literal would end at its first zero.
    EXPECT_EQ(std::get<FileStart>(sparse).bytes, QByteArray("start\0\0\0", 8));
    EXPECT_EQ(std::get<FileStart>(sparse).size, 2'000'000'000);
}

TEST(BoundedFile, ASmallFileIsReadWholeAndALargerOneRefused) {
    test::TempHome home;
    home.write("four", "1234");
    // The limit is inclusive: 4 bytes pass a limit of 4.
    const auto whole = readSmallFile(home.file("four"), 4);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(whole));
    EXPECT_EQ(std::get<QByteArray>(whole), "1234");
    // One byte over gives an error and no shortened content, where readFileStart would return the
    // first 3 bytes.
    const auto larger = readSmallFile(home.file("four"), 3);
    ASSERT_TRUE(std::holds_alternative<FileReadError>(larger));
    EXPECT_EQ(std::get<FileReadError>(larger).reason, "larger than 3 bytes");
}

} // namespace
} // namespace velto
