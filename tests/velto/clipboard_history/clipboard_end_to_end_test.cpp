// The built agent records what other applications copy: `velto run` in a temporary home on a private X
// display, with xclip and a bare X11 client as the other applications.
#include "velto/clipboard_history/history_index.h"
#include "velto/config/config_file.h"

#include "png_files.h"
#include "support/clipboard_owner.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace velto {
namespace {

constexpr int waitMs = 30000;

class Agent final {
public:
    Agent() { process_.start(QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("run")}); }
    ~Agent() { stop(); }
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    bool waitUntilStarted() {
        return QTest::qWaitFor([&] { return output().contains("Velto daemon started."); }, waitMs);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(waitMs))
            process_.kill();
        process_.waitForFinished(waitMs);
    }
    QByteArray output() {
        output_ += process_.readAllStandardOutput();
        return output_;
    }

private:
    QProcess process_;
    QByteArray output_;
};

class ClipboardEndToEnd : public ::testing::Test {
protected:
    ClipboardEndToEnd() {
        Config config;
        config.clipboard.enabled = true;
        home.write(".config/velto/config.json", encodeConfig(config));
    }

    QString history(const QString& relative = {}) const {
        return home.file(".local/share/com.korvane.velto/Clipboard/" + relative);
    }
    HistoryIndex index() const {
        return decodeHistoryIndex(home.read(".local/share/com.korvane.velto/Clipboard/index.json"))
            .value_or(HistoryIndex{});
    }
    // The entry with this title, once the history lists it.
    std::optional<ClipItem> waitForEntry(const QString& title) const {
        std::optional<ClipItem> found;
        const auto listed = [&] {
            for (const ClipItem& item : index().items)
                if (item.title() == title)
                    found = item;
            return found.has_value();
        };
        return QTest::qWaitFor(listed, waitMs) ? found : std::nullopt;
    }
    QStringList titles() const {
        QStringList list;
        for (const ClipItem& item : index().items)
            list << item.title();
        return list;
    }
    // What the agent saved after its latest look at the clipboard: the change count, the content key.
    QVariant saved(const char* key) const { return home.userDefault(key); }
    // Once the entry with this title is listed and the agent has noted its content as the last it saw. The
    // agent is stopped only then, and while the clipboard stays as it is: a stop that cuts its write of the
    // user defaults short leaves their lock file behind, which holds up the next start's writes.
    bool recordedAndNoted(const QString& title) const {
        const std::optional<ClipItem> entry = waitForEntry(title);
        return entry && QTest::qWaitFor([&] { return saved("clipboardContentKey") == entry->hash; }, waitMs);
    }
    // The entries and what the agent saved after its latest look, for a failure's message.
    std::string seen() const {
        return QStringLiteral("entries %1; saved change count %2, content key %3\n")
            .arg(titles().join('|'), saved("clipboardChangeCount").toString(),
                 saved("clipboardContentKey").toString())
            .toStdString();
    }
    QString entryFile(const ClipItem& item) const {
        return history("items/" + item.id + (item.kind == ClipKind::image ? ".png" : ".plist"));
    }

    test::TempHome home;
};

TEST_F(ClipboardEndToEnd, CopiesOfOtherApplicationsBecomeEntriesWithTheirFiles) {
    Agent agent;
    ASSERT_TRUE(agent.waitUntilStarted()) << agent.output().constData();

    const test::XclipCopy text("UTF8_STRING", "copied by xclip");
    const std::optional<ClipItem> textEntry = waitForEntry("copied by xclip");
    ASSERT_TRUE(textEntry) << titles().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(entryFile(*textEntry)));

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString pngPath = home.file("picture.png");
    ASSERT_TRUE(image.save(pngPath));
    QFile png(pngPath);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = png.readAll();
    const test::XclipCopy picture("image/png", pngBytes);
    const std::optional<ClipItem> imageEntry = waitForEntry("Image  64 × 48");
    ASSERT_TRUE(imageEntry) << titles().join('|').toStdString();
    EXPECT_EQ(home.read(".local/share/com.korvane.velto/Clipboard/items/" + imageEntry->id + ".png"),
              pngBytes);
    // A picture that takes 244 MiB once decoded, on an agent that has drawn no thumbnail yet.
    const QByteArray largeBytes = test::blackPng(8000, 8000);
    const test::XclipCopy largePicture("image/png", largeBytes);
    const std::optional<ClipItem> largeEntry = waitForEntry("Image  8000 × 8000");
    ASSERT_TRUE(largeEntry) << titles().join('|').toStdString();
    EXPECT_EQ(home.read(".local/share/com.korvane.velto/Clipboard/items/" + largeEntry->id + ".png"),
              largeBytes);

    home.write("docs/a b.txt", "a");
    home.write("docs/c.txt", "c");
    const QByteArray uris = QUrl::fromLocalFile(home.file("docs/a b.txt")).toEncoded() + "\r\n" +
                            QUrl::fromLocalFile(home.file("docs/c.txt")).toEncoded() + "\r\n";
    const test::XclipCopy files("text/uri-list", uris);
    ASSERT_TRUE(recordedAndNoted("a b.txt, c.txt")) << seen();
    const std::optional<ClipItem> filesEntry = waitForEntry("a b.txt, c.txt");
    EXPECT_EQ(filesEntry->text, home.file("docs/a b.txt") + "\n" + home.file("docs/c.txt"));
    EXPECT_TRUE(QFile::exists(entryFile(*filesEntry)));

    // A password manager's copy: the agent looks at it and records nothing. The count is the one saved
    // after the look at the files, which the agent saves only once their entry is listed.
    const QVariant countBefore = saved("clipboardChangeCount");
    const test::ClipboardOwner secret({"UTF8_STRING=hunter2", "x-kde-passwordManagerHint=secret"});
    ASSERT_TRUE(secret.owns());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved("clipboardChangeCount") != countBefore; }, waitMs));
    EXPECT_EQ(index().items.size(), 4u) << seen();
    EXPECT_FALSE(home.read(".local/share/com.korvane.velto/Clipboard/index.json").contains("hunter2"));

    // An owner that goes away as soon as its content was read once.
    test::ClipboardOwner shortLived({"UTF8_STRING=gone soon"}, 1);
    ASSERT_TRUE(shortLived.owns());
    EXPECT_TRUE(shortLived.waitForEnd(waitMs));
    EXPECT_TRUE(waitForEntry("gone soon")) << titles().join('|').toStdString();
    EXPECT_EQ(QFileInfo(history()).permissions() & QFile::ReadOther, QFile::Permissions());
}

TEST_F(ClipboardEndToEnd, ARestartAddsNothingAndACopyWhileStoppedIsRecordedOnce) {
    auto agent = std::make_unique<Agent>();
    ASSERT_TRUE(agent->waitUntilStarted());
    auto copy = std::make_unique<test::XclipCopy>("UTF8_STRING", "on the clipboard across restarts");
    ASSERT_TRUE(recordedAndNoted("on the clipboard across restarts")) << seen() << agent->output().constData();
    // Taken once the agent has stopped: the desktop's notice of a copy can arrive after the agent already
    // read that copy at its start, and the second reading moves the entry to the front again.
    agent->stop();
    const ClipItem first = index().items[0];

    // What was on the clipboard at the start was seen before: only the later copy is recorded.
    agent = std::make_unique<Agent>();
    ASSERT_TRUE(agent->waitUntilStarted());
    copy = std::make_unique<test::XclipCopy>("UTF8_STRING", "after a restart");
    ASSERT_TRUE(recordedAndNoted("after a restart")) << seen() << agent->output().constData();
    EXPECT_EQ(titles(), (QStringList{"after a restart", "on the clipboard across restarts"}));
    EXPECT_EQ(index().items[1], first) << "not recorded again";
    agent->stop();

    // A copy made while the agent is stopped is recorded once, when it starts.
    copy.reset();
    const test::ClipboardOwner whileStopped({"UTF8_STRING=copied while stopped"});
    ASSERT_TRUE(whileStopped.owns());
    agent = std::make_unique<Agent>();
    ASSERT_TRUE(agent->waitUntilStarted());
    ASSERT_TRUE(recordedAndNoted("copied while stopped")) << seen() << agent->output().constData();
    copy = std::make_unique<test::XclipCopy>("UTF8_STRING", "after the second restart");
    ASSERT_TRUE(recordedAndNoted("after the second restart")) << seen() << agent->output().constData();
    EXPECT_EQ(titles(), (QStringList{"after the second restart", "copied while stopped", "after a restart",
                                     "on the clipboard across restarts"}));
}

TEST_F(ClipboardEndToEnd, ALockLeftBesideTheUserDefaultsHoldsUpNoCopy) {
    // Left behind by a writer that was killed. A writer that waits for it goes ahead only once it looks
    // stale, 30 s after its last change: kept fresh here for as long as it is there, it never does, so an
    // agent that waited for it would note no copy at all.
    const QByteArray lock = QFile::encodeName(home.file(".config/com.korvane.velto/defaults.ini.lock"));
    home.write(".config/com.korvane.velto/defaults.ini.lock", "");
    QTimer keepFresh;
    QObject::connect(&keepFresh, &QTimer::timeout,
                     [&] { ::utimensat(AT_FDCWD, lock.constData(), nullptr, 0); });
    keepFresh.start(1000);

    Agent agent;
    ASSERT_TRUE(agent.waitUntilStarted()) << agent.output().constData();
    auto copy = std::make_unique<test::XclipCopy>("UTF8_STRING", "first of two copies");
    ASSERT_TRUE(recordedAndNoted("first of two copies")) << seen() << agent.output().constData();
    copy = std::make_unique<test::XclipCopy>("UTF8_STRING", "second of two copies");
    ASSERT_TRUE(recordedAndNoted("second of two copies")) << seen() << agent.output().constData();
}

} // namespace
} // namespace velto
