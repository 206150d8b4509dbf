// The answers to the extension's messages, byte for byte, from the configuration file as it stands.
#include "safari_host/safari_web_extension_handler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

// Checks the answering code directly, without a host process. Most message tests call beginRequest
// with a message and a ConfigFile: a getConfig command at the top level gives the stored section
// or the defaults, and other messages give the fixed status. The ConfigFile tests ask one object
// again and again while the file beneath it is rewritten, replaced, removed or linked, so an
// answer kept too long would show as the old value. isSettled, which decides whether a version may
// be kept, is tested apart with invented times and a fixed clock.
constexpr char defaults[] = R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                            R"("listMode":"blacklist","sites":[]})";
constexpr char status[] = R"({"status":"ok"})";
constexpr char getConfig[] = R"({"command":"getConfig"})";

TEST(SafariWebExtensionHandlerTest, GetConfigAnswersTheSectionAsStoredElseTheDefaults) {
    struct Case {
        const char* name;
        // Without a value no file is created at all, which is not the same as an empty one.
        std::optional<QByteArray> file;
        std::string reply;
    };
    // The fallback is all or nothing: a section that is an object comes back with its own keys,
    // order and odd values, while a missing section, one of another type or a file that cannot be
    // parsed gives the whole set of defaults.
    const Case cases[] = {
        {"no configuration file", std::nullopt, defaults},
        {"a section of one key", R"({"safariPiP": {"enabled": true}})", R"({"enabled":true})"},
        {"keys in the file's order, unknown ones and odd values kept",
         R"({"theme":"x","safariPiP":{"sites":["a.com","é.org"],"listMode":"greylist","extra":[1,2.5],"enabled":true}})",
         R"({"sites":["a.com","é.org"],"listMode":"greylist","extra":[1,2.5],"enabled":true})"},
        {"no section", R"({"markdown": {}})", defaults},
        {"a section that is not an object", R"({"safariPiP": [true]})", defaults},
        {"a top level that is a list", R"([{"safariPiP": {"enabled": true}}])", defaults},
        {"not JSON", "{\"safariPiP\": {", defaults},
        {"not UTF-8", "{\"safariPiP\": {\"sites\": [\"\xff\"]}}", defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the first finds no file and none sees the file of
        // another.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("config.json"));
        if (c.file) {
            // Leaving this block closes the file and flushes its bytes, before the request below
            // reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        }
        SafariWebExtensionHandler::ConfigFile config(path.toStdString());
        EXPECT_EQ(SafariWebExtensionHandler::beginRequest(getConfig, config), c.reply);
    }
}

TEST(SafariWebExtensionHandlerTest, EveryOtherMessageAnswersStatusOk) {
    QTemporaryDir folder;
    // No file exists here, so a message wrongly taken for getConfig would give the defaults and
    // stand out from the status.
    SafariWebExtensionHandler::ConfigFile config(
        folder.filePath(QStringLiteral("config.json")).toStdString());
    // The command has to match in key, case, type and place: another spelling, a number, a bare
    // string or a list does not count, nor does an empty or unreadable message.
    for (const char* message :
         {R"({"command":"GetConfig"})", R"({"command":7})", R"({"cmd":"getConfig"})", R"("getConfig")",
          R"(["getConfig"])", "", "not json", R"({"command":"other"})"}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(SafariWebExtensionHandler::beginRequest(message, config), status);
    }
}

TEST(SafariWebExtensionHandlerTest, TheCommandIsFoundAtTheTopLevelWhateverNestsBesideIt) {
    QTemporaryDir folder;
    SafariWebExtensionHandler::ConfigFile config(
        folder.filePath(QStringLiteral("config.json")).toStdString());
    // A hundred thousand levels, so that a parser calling itself once per level would risk running
    // out of stack.
    const std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
    struct Case {
        const char* name;
        std::string message;
        std::string reply;
    };
    // Finding the command is not enough, as the whole message has to be well formed: an unclosed
    // value or text after the object gives the status even though getConfig came first. Of two
    // commands the later one counts, in both directions.
    const Case cases[] = {
        {"deep values before and after",
         R"({"a":)" + nested + R"(,"command":"getConfig","b":{"c":)" + nested + "}}", defaults},
        {"a deep value left open", R"({"command":"getConfig","a":)" + nested.substr(0, 100'000), status},
        {"a nested command key", R"({"a":{"command":"getConfig"}})", status},
        {"the last of two commands wins", R"({"command":"getConfig","command":"ping"})", status},
        {"the last of two commands wins again", R"({"command":"ping","command":"getConfig"})", defaults},
        {"a command that is a list", R"({"command":["getConfig"]})", status},
        {"a top level of nested lists", nested, status},
        {"text after the object", R"({"command":"getConfig"} [)", status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafariWebExtensionHandler::beginRequest(c.message, config), c.reply);
    }
}

// Holds one ConfigFile for the whole test, created before the file exists, so whatever it keeps
// from one answer is carried into the next, across every write.
class ConfigFileTest : public ::testing::Test {
protected:
    // Writes the file in place, or as another file renamed over it, and dates its modification an hour back,
    // as a file the user saved a while ago.
    void write(const QByteArray& bytes, bool byRename = false, std::optional<timespec> modified = {}) {
        // The second file lies in the same folder, so the rename stays within one file system and
        // puts a different inode at the path; writing in place keeps the inode.
        const QString target = byRename ? folder.filePath(QStringLiteral("next.json")) : path;
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closed before the times are set, since bytes flushed later would move the modification
        // time again.
        file.close();
        // The access time is left alone. Setting the modification time itself renews the change
        // time, which no caller can choose, so that remains as a trace of the write.
        const timespec times[2] = {{0, UTIME_OMIT}, modified.value_or(timespec{::time(nullptr) - 3600, 0})};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        if (byRename) {
            ASSERT_EQ(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
                      0);
        }
    }
    timespec modified(const QString& file = {}) const {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(file.isEmpty() ? path : file).constData(), &status), 0);
        return status.st_mtim;
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config.json"));
    // Members are initialised in the order they are declared: the path needs the folder and this
    // needs the path, so the three must not be reordered.
    SafariWebExtensionHandler::ConfigFile config{path.toStdString()};
};

TEST_F(ConfigFileTest, EveryChangeOfTheFileGivesItsNewAnswer) {
    EXPECT_EQ(config.answer(), defaults) << "no file yet";
    write(R"({"safariPiP":{"enabled":true}})");
    EXPECT_EQ(config.answer(), R"({"enabled":true})") << "a file that appeared";
    EXPECT_EQ(config.answer(), R"({"enabled":true})");

    write(R"({"safariPiP":{"enabled":false}})");
    EXPECT_EQ(config.answer(), R"({"enabled":false})") << "rewritten in place with another size";

    const timespec before = modified();
    // "yes" with its quotes is five bytes, just like false, and the time is put back to what it
    // was, so size, modification time and inode all match the version before.
    write(R"({"safariPiP":{"enabled":"yes"}})", false, before);
    EXPECT_EQ(config.answer(), R"({"enabled":"yes"})") << "the same size and modification time in place";

    // Again five bytes and the same modification time, but now another inode stands at the path.
    write(R"({"safariPiP":{"enabled":"no!"}})", true, modified());
    EXPECT_EQ(config.answer(), R"({"enabled":"no!"})") << "replaced by a rename with the same size and time";

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(config.answer(), defaults) << "removed";
}

// A version is kept only once its last change lies a second back, whatever its modification time says: a
// copy that keeps its time (`cp -p`) or a time set back (`touch -r`) within the file system's time step
// would leave every time as it was. Never on a file system whose times cannot tell a change at all.
TEST(ConfigFileVersion, IsSettledOnlyOnceItsLastChangeLiesASecondBack) {
    using Version = SafariWebExtensionHandler::ConfigFile::Version;
    constexpr std::int64_t now = 1'800'000'000'000'000'000;
    // Splits nanoseconds into a timespec: a millisecond before now becomes 1799999999 seconds and
    // 999000000 nanoseconds.
    const auto at = [](std::int64_t ns) { return timespec{ns / 1'000'000'000, ns % 1'000'000'000}; };
    // An old modification time does not help when the change time is recent or in the future, and
    // 999 ms is still too short. On the listed file systems without reliable times even an hour is
    // not enough, while a missing file is settled with no time given.
    const struct {
        const char* name;
        Version version;
        bool settled;
    } cases[] = {
        {"modified and changed long ago",
         {.modified = at(now - 3600'000'000'000), .changed = at(now - 3600'000'000'000)},
         true},
        {"modified long ago, changed just now",
         {.modified = at(now - 3600'000'000'000), .changed = at(now - 1'000'000)},
         false},
        {"changed a little under a second ago",
         {.modified = at(now - 2'000'000'000), .changed = at(now - 999'000'000)},
         false},
        {"changed in the future", {.modified = at(now), .changed = at(now + 5'000'000'000)}, false},
        // Times in steps of two seconds, or times a driver never moves: an edit in place of the same size
        // leaves every one as it was.
        {"on FAT, changed long ago",
         {.modified = at(now - 3600'000'000'000),
          .changed = at(now - 3600'000'000'000),
          .fileSystem = 0x4d44},
         false},
        {"on exFAT, changed long ago",
         {.changed = at(now - 3600'000'000'000), .fileSystem = 0x2011BAB0},
         false},
        {"on FUSE, changed long ago",
         {.changed = at(now - 3600'000'000'000), .fileSystem = 0x65735546},
         false},
        {"on ext4, changed long ago", {.changed = at(now - 3600'000'000'000), .fileSystem = 0xEF53}, true},
        {"no file", {.error = ENOENT}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafariWebExtensionHandler::ConfigFile::isSettled(c.version, now), c.settled);
    }
}

// Rewritten in place again and again with the same size and its modification time set back, the file gives
// its new answer each time.
TEST_F(ConfigFileTest, ARewriteWithTheSameSizeAndTimeIsAlwaysSeen) {
    // Taken once before the loop, so every round sets exactly the same modification time.
    const timespec old{::time(nullptr) - 3600, 0};
    for (int round = 0; round < 300; ++round) {
        // Both values are three bytes long and they alternate, so a kept answer would be the one
        // of the round before and always differ from the expected one.
        const QByteArray value = round % 2 ? "\"a\"" : "\"b\"";
        write(R"({"safariPiP":{"enabled":)" + value + "}}", false, old);
        ASSERT_EQ(config.answer(), R"({"enabled":)" + value.toStdString() + "}") << "round " << round;
    }
}

TEST_F(ConfigFileTest, ALinkFollowsTheFileItPointsTo) {
    write(R"({"safariPiP":{"sites":["a"]}})", true);
    const QString first = folder.filePath(QStringLiteral("first.json"));
    ASSERT_TRUE(QFile::rename(path, first));
    // Takes over the first file's modification time and has the same length, so the two differ in
    // neither.
    write(R"({"safariPiP":{"sites":["b"]}})", true, modified(first));
    const QString second = folder.filePath(QStringLiteral("second.json"));
    ASSERT_TRUE(QFile::rename(path, second));

    ASSERT_TRUE(QFile::link(first, path));
    EXPECT_EQ(config.answer(), R"({"sites":["a"]})");
    // Removes only the link; the file it points to stays.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(second, path));
    EXPECT_EQ(config.answer(), R"({"sites":["b"]})") << "another file of the same size and time";
}

} // namespace
} // namespace velto
