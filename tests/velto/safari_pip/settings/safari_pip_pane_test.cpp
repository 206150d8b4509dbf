// The browser picture-in-picture tab in a private home, over the real native-messaging registration.
#include "velto/settings/views/settings_view_fixture.h"

#include "platform/linux/extensions/native_messaging_hosts.h"
#include "velto/safari_pip/settings/safari_pip_pane.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace velto {
namespace {

// The page and the browser service are put in place by the constructor, while the model and view
// are made only in open(). A test that needs stored settings writes the config file between the
// two.
class SafariPiPPaneTest : public SettingsViewTest {
protected:
    SafariPiPPaneTest() {
        pages.add(safariPiPSettingsPage());
        fakes.services.browserExtension = &browsers;
    }
    void open() {
        makeModel().setTab(QStringLiteral("safari"));
        model->setLanguage(AppLanguage::en);
        model->reload();
        makeView();
    }
    // No label at all gives nullopt, which keeps a missing warning apart from one with empty text.
    std::optional<QString> warning() const {
        QLabel* shown = find<QLabel>(QStringLiteral("statusWarning"));
        return shown ? std::optional<QString>(shown->text()) : std::nullopt;
    }

    // Declared before the registration that names it, as members are built in order. The callback
    // reads it through this each time it is called.
    QString host = home.writeScript("exit 0\n");
    NativeMessagingSafariExtension browsers{NativeMessagingSafariExtension::userChromiumFolders(),
                                            NativeMessagingSafariExtension::userFirefoxFolder(),
                                            [this] { return std::optional<QString>(host); }};
};

TEST_F(SafariPiPPaneTest, ButtonRegistersTheHostAndTheWarningGoes) {
    open();
    EXPECT_EQ(warning(), "The extension is not registered (press the button above, or reinstall Velto)");
    find<QAbstractButton>(QStringLiteral("openSettings"))->click();
    // The manifests for Chromium, Chrome and Firefox must each name the host script, or that
    // browser could not start it.
    for (const char* manifest :
         {".config/chromium/NativeMessagingHosts/com.korvane.velto.safari.json",
          ".config/google-chrome/NativeMessagingHosts/com.korvane.velto.safari.json",
          ".mozilla/native-messaging-hosts/com.korvane.velto.safari.json"})
        EXPECT_TRUE(home.read(QString::fromLatin1(manifest)).contains(host.toUtf8())) << manifest;
    // The label may go only once events have run, so its absence is waited for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !warning(); }));
    EXPECT_EQ(model->safariExtension(), SafariExtension::State::on);
}

// The text is cut at newline characters, each piece is trimmed, and empty pieces are dropped.
// Nothing else is tidied: inner spaces, case, order and duplicates stay as typed.
TEST_F(SafariPiPPaneTest, SiteTextIsSplitIntoTrimmedLines) {
    struct Case {
        const char* name;
        QString text;
        std::vector<QString> sites;
    };
    const Case cases[] = {
        {"CR LF makes no empty entry", "a.com\r\nb.com", {"a.com", "b.com"}},
        {"spaces and tabs around", "  b.com \t", {"b.com"}},
        {"Unicode spaces around", QStringLiteral("\u3000c.com\u00a0"), {"c.com"}},
        {"every newline character", QStringLiteral("a\u2028b\u2029c\vd\fe\u0085f"), {"a", "b", "c", "d", "e", "f"}},
        {"inner space, case and duplicates stay", "c d\nA.com\nA.com", {"c d", "A.com", "A.com"}},
        {"only blanks", " \n\t\r\n ", {}},
    };
    // A site stored beforehand shows that the field is filled from the config, before the first
    // case replaces it.
    fakes.daemon.running.safariPiP.sites = {"old.com"};
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("sites"))->toPlainText(), "old.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the text is enough to store it, with no save step. The cases share one view, so
        // each also replaces the list left by the one before.
        find<QPlainTextEdit>(QStringLiteral("sites"))->setPlainText(c.text);
        EXPECT_EQ(onDisk().safariPiP.sites, c.sites);
    }
}

// After the Return the text is "youtube.com" and an empty line, yet the stored list has one site.
// Were the field refilled from that list, the line break would be lost and the next letters would
// join the first site.
TEST_F(SafariPiPPaneTest, SitesTypedLineByLineAreStoredAsTyped) {
    open();
    find<QPlainTextEdit>(QStringLiteral("sites"))->setFocus();
    // One key at a time, each to whatever has the focus then, as the keyboard sends them.
    for (const QChar key : QStringLiteral("youtube.com\nvimeo.com")) {
        if (key == u'\n')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
        // Lets the page react between two keys, where a redrawn field or a lost focus would spoil
        // the typing.
        settle();
    }
    EXPECT_EQ(onDisk().safariPiP.sites, (std::vector<QString>{"youtube.com", "vimeo.com"}));
}

TEST_F(SafariPiPPaneTest, UnknownListModeShowsNoChoiceAndStaysStored) {
    fakes.daemon.running.safariPiP.listMode = "greylist";
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    QComboBox* mode = find<QComboBox>(QStringLiteral("listMode"));
    // An unknown mode selects nothing and is not added to the picker, which keeps its two entries.
    EXPECT_EQ(mode->currentIndex(), -1);
    EXPECT_EQ(mode->count(), 2);

    // Saving another field must write the stored mode back, not the empty choice the picker shows.
    find<QAbstractButton>(QStringLiteral("tabSwitch"))->click();
    EXPECT_FALSE(onDisk().safariPiP.tabSwitch);
    EXPECT_EQ(onDisk().safariPiP.listMode, "greylist");
    // QComboBox sends activated for a user's choice and not for an index set by code, so the test
    // emits it itself.
    emit find<QComboBox>(QStringLiteral("listMode"))->activated(1);
    EXPECT_EQ(onDisk().safariPiP.listMode, "whitelist");
}

} // namespace
} // namespace velto
