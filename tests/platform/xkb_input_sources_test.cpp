/*
 * Runs the XKB input sources, and the InputManager on top of them, against a private Xvfb server
 * whose keymap the tests replace while clients are connected. The fixture loads the groups us, de
 * and ru and then connects, so a test starts with that list and with us current. After loading
 * another keymap a test connects again, refreshes the manager's cache, lets the manager follow the
 * change, or leaves the old list in place on purpose; which of these it does decides what a
 * selection may find. Selections are confirmed by reading back the current source. The last test
 * needs no server and checks the platform services where no display can be reached.
 */
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "velto/desktop/input_manager.h"

#include "support/expected_messages.h"
#include "support/selections.h"
#include "support/temp_home.h"
#include "support/x11_recording_window.h"
#include "support/xvfb.h"

#include <QProcess>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace velto {
namespace {

// A private display with the layouts loaded before the services connect to it.
class XkbInputSourcesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies use `sources` and
    // `manager` without checking them first.
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        // The layouts have to be loaded before connect(), since the tests take us, de, ru as the
        // list the manager was built with.
        ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,de,ru")));
        connect();
    }
    // Puts new objects on a new display connection in place of the old ones. A test calls it again
    // after setLayouts to start from the new keymap instead of a list made for the old one.
    void connect() {
        sources = std::make_unique<XkbInputSources>(std::make_shared<X11Display>());
        manager = std::make_unique<InputManager>(*sources);
    }

    // Members are destroyed in reverse order: the manager first, then the sources it was built on,
    // and the server last, when its clients are gone.
    test::XvfbDisplay xvfb;
    std::unique_ptr<XkbInputSources> sources;
    std::unique_ptr<InputManager> manager;
};

TEST_F(XkbInputSourcesTest, ListsTheLayoutGroupsInGroupOrder) {
    // The third field is typesDeadKeys. It is set for German alone, whose accent keys are dead;
    // the other two keep the default.
    EXPECT_EQ(manager->listAllSources(),
              (std::vector<ListedInputSource>{{QStringLiteral("xkb:us"), QStringLiteral("English (US)")},
                                              {QStringLiteral("xkb:de"), QStringLiteral("German"), true},
                                              {QStringLiteral("xkb:ru"), QStringLiteral("Russian")}}));
    EXPECT_EQ(manager->selectableSources(), manager->listAllSources());
    // Nothing has been selected yet, so the keyboard is still in its first group.
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:us"));
}

// The keyboard configuration's own translations of the names, in the language asked for, whatever the
// process's locale.
TEST_F(XkbInputSourcesTest, NamesTheLayoutsInTheLanguageAskedFor) {
    // The names stand in group order (us, de, ru), so the whole list is compared at once and a
    // translation in the wrong place fails too.
    struct Case {
        const char* language;
        QStringList names;
    };
    const Case cases[] = {
        {"en", {"English (US)", "German", "Russian"}}, {"de", {"English (USA)", "Deutsch", "Russisch"}},
        {"fr", {"Anglais (US)", "Allemand", "Russe"}}, {"es", {"Inglés (EE. UU.)", "Alemán", "Ruso"}},
        {"ja", {"英語 (US)", "ドイツ語", "ロシア語"}}, {"ko", {"영어 (미국식)", "독일어", "러시아어"}},
        {"zh-Hans", {"英语（美国）", "德语", "俄语"}}, {"zh-Hant", {"英語 (美式)", "德語", "俄語"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QStringList names;
        for (const ListedInputSource& source :
             manager->selectableSources(QLocale(QString::fromLatin1(c.language))))
            names << source.name;
        EXPECT_EQ(names, c.names);
    }
    // A name the catalogs do not know, and a language the system has no catalog for, keep the name.
    InputSource own;
    // This source has a name and no id, so the name is all that nameIn gets for its lookup.
    own.name = QStringLiteral("My Own Layout");
    EXPECT_EQ(sources->nameIn(own, QLocale(QLocale::German)), QStringLiteral("My Own Layout"));
    InputSource us;
    us.name = QStringLiteral("English (US)");
    EXPECT_EQ(sources->nameIn(us, QLocale(QLocale::Hawaiian)), QStringLiteral("English (US)"));
}

TEST_F(XkbInputSourcesTest, SelectionLocksTheGroupAndTheChangeIsAnnounced) {
    // Counts the announcements. The test expects one for each change of group: 1 after de, 2 after
    // the return to us.
    int notices = 0;
    const Subscription subscription = sources->onCurrentSourceChanged([&] { ++notices; });

    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("xkb:de")), SelectionResult::selected);
    // Read back through a connection of its own, as XKB reports it to every client.
    XkbInputSources observer(std::make_shared<X11Display>());
    EXPECT_EQ(observer.currentSourceId(), QStringLiteral("xkb:de"));
    // The change arrives as an X event, so the test has to run the event loop until the notice
    // comes; checking the count at once could be too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 1; }));

    // ABC is an alias that stands for the us group. Because de is current, the selection has to
    // move the group and cannot pass by doing nothing.
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("com.apple.keylayout.ABC")),
              SelectionResult::selected);
    EXPECT_EQ(observer.currentSourceId(), QStringLiteral("xkb:us"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 2; }));
    // Moves away from us first, so that the US alias below has a group to change as well.
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("xkb:ru")), SelectionResult::selected);
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("com.apple.keylayout.US")), SelectionResult::selected);
    EXPECT_EQ(observer.currentSourceId(), QStringLiteral("xkb:us"));
}

TEST_F(XkbInputSourcesTest, VariantsGetTheirOwnIdsAndAliasesPreferThePlainLayout) {
    // Layouts and variants pair up by position: the first us takes dvorak, and the empty entry
    // after the comma leaves the second us plain.
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,us"), QStringLiteral("dvorak,")));
    connect();
    const auto listed = manager->listAllSources();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, QStringLiteral("xkb:us:dvorak"));
    EXPECT_EQ(listed[1].id, QStringLiteral("xkb:us"));
    // The dvorak group comes first, yet the alias has to take the plain us in the second group.
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("com.apple.keylayout.ABC")),
              SelectionResult::selected);
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:us"));
}

// The US layout's stored ids (the slash target's default) select a "us" group whose keys type what they
// show: a quote key that is dead turns "/grep 'error'" into "/grep érror'". Where every "us" group has dead
// keys, the first is taken and the log says so once for the keymap.
TEST_F(XkbInputSourcesTest, TheUsAliasesPreferAGroupWithoutDeadKeysAndSayWhereThereIsNone) {
    struct Case {
        const char* layouts;
        const char* variants;
        const char* selected; // by com.apple.keylayout.ABC; nothing where no group is "us"
        bool deadKeys;        // the selected group types dead keys, and the log says so
    };
    // In "us,us" with "intl,dvorak" no group is plain: intl is passed over for its dead keys and
    // dvorak is taken without a warning. In "us,de,us" with "dvorak-intl,,intl" both us groups
    // have dead keys, so the first is taken and the warning is logged.
    const Case cases[] = {
        {"us,us", "intl,", "xkb:us", false},
        {"us", "intl", "xkb:us:intl", true},
        {"de,us", ",altgr-intl", "xkb:us:altgr-intl", false},
        {"us,us", "intl,dvorak", "xkb:us:dvorak", false},
        {"us,ru,us", "intl,,altgr-intl", "xkb:us:altgr-intl", false},
        {"us,de,us", "dvorak-intl,,intl", "xkb:us:dvorak-intl", true},
        {"de,ru", "", nullptr, false},
    };
    const QString warning = QStringLiteral("No US layout without dead keys");
    // Declared once for the whole loop, as some of the cases below log this warning on purpose.
    const test::ExpectMessages expected({warning});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layouts) + " " + c.variants);
        ASSERT_TRUE(xvfb.setLayouts(QString::fromLatin1(c.layouts), QString::fromLatin1(c.variants)));
        // Counting starts before connect(), so a warning logged while the new objects first read
        // the keymap is included.
        const test::MessageCount warnings(warning);
        connect();
        // Connecting, refreshing and looking up two aliases all work on one keymap, and together
        // they may log the warning once at most.
        manager->refreshCache();
        const std::optional<QString> selected = manager->sourceIdFor(QStringLiteral("com.apple.keylayout.ABC"));
        EXPECT_EQ(selected, c.selected ? std::optional<QString>(c.selected) : std::nullopt);
        EXPECT_EQ(manager->sourceIdFor(QStringLiteral("com.apple.keylayout.US")), selected);
        EXPECT_EQ(warnings.count(), c.deadKeys ? 1 : 0);
        // Checks the flag on the selected source only; a source with another id passes by the
        // first half of the condition. Where nothing was selected, as for "de,ru", every source
        // passes.
        for (const ListedInputSource& source : manager->listAllSources())
            EXPECT_TRUE(source.id != selected || source.typesDeadKeys == c.deadKeys) << source.id.toStdString();
    }
}

TEST_F(XkbInputSourcesTest, GroupWhoseLayoutChangedSinceItWasCachedIsRefused) {
    // The second group turns from de into fr. This test does not ask the manager to follow
    // changes, so its list still offers xkb:de at that place.
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,fr,ru")));
    // Locking the remembered group would switch the user to French. The selection has to fail
    // instead and leave us current.
    EXPECT_EQ(test::selectNow(*manager, QStringLiteral("xkb:de")), SelectionResult::failed);
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:us"));
    manager->refreshCache();
    EXPECT_EQ(test::selectNow(*manager, QStringLiteral("xkb:fr")), SelectionResult::selected);
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:fr"));
}

TEST_F(XkbInputSourcesTest, TheCacheFollowsANewKeymapAndAMovedLayoutIsSelectedWhereItIsNow) {
    // From here on the cache has to follow the keymap by itself; the test makes no call to
    // refreshCache.
    manager->followSourceListChanges();
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("xkb:de")), SelectionResult::selected);
    // Every layout moves to another group, and "de" goes.
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("fr,ru,us")));
    // The news of the keymap reaches the manager through the event loop, so the test waits until
    // de is gone from the cache before it selects.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return manager->sourceIdFor(QStringLiteral("xkb:de")) == std::nullopt; }));
    EXPECT_EQ(test::selectNow(*manager, QStringLiteral("xkb:de")), SelectionResult::failed);
    // ABC comes first because us has moved from the first group to the third; the old position
    // would now give French.
    for (const char* id : {"com.apple.keylayout.ABC", "xkb:ru", "xkb:fr", "xkb:us"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(test::selectNow(*manager, QString::fromLatin1(id)), SelectionResult::selected);
        // An alias reads back as the layout it stands for, so ABC is expected as xkb:us and the
        // other ids as themselves.
        EXPECT_EQ(manager->currentSourceId(), QString::fromLatin1(id).startsWith("xkb:") ? id : "xkb:us");
    }
}

TEST_F(XkbInputSourcesTest, ASourceListedBeforeTheKeymapChangedIsSelectedByItsLayoutNotItsOldGroup) {
    // Taken straight from the sources and kept across the change, so no manager cache can correct
    // the outdated entries.
    const std::vector<InputSource> before = sources->enabledSources();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("ru,de,us")));
    // before[0] is us, listed when it was the first group. That group is now ru, so going by the
    // old position would select Russian.
    ASSERT_EQ(test::selectNow(*sources, before[0]), SelectionResult::selected);
    EXPECT_EQ(sources->currentSourceId(), QStringLiteral("xkb:us"));
    ASSERT_EQ(test::selectNow(*sources, before[2]), SelectionResult::selected);
    EXPECT_EQ(sources->currentSourceId(), QStringLiteral("xkb:ru"));
}

// The rules names on the root window describe the keyboard configured last (a new master keyboard's defaults,
// another keyboard's layouts); the groups are the core keyboard's own, and follow it when it takes another
// keyboard's keymap.
TEST_F(XkbInputSourcesTest, TheSourcesAreTheCoreKeyboardsWhicheverKeyboardWasConfiguredLast) {
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("de,us")));
    connect();
    int changes = 0;
    const Subscription subscription = sources->onSourcesChanged([&] { ++changes; });
    const std::vector<ListedInputSource> germanAndUs{{QStringLiteral("xkb:de"), QStringLiteral("German"), true},
                                                     {QStringLiteral("xkb:us"), QStringLiteral("English (US)")}};

    // A second master keyboard brings its own defaults into the rules names on the root window;
    // the list must stay that of the core keyboard.
    test::addMasterDevices("Second");
    EXPECT_EQ(manager->listAllSources(), germanAndUs);
    ASSERT_EQ(test::selectNow(*manager, QStringLiteral("xkb:us")), SelectionResult::selected);
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:us"));

    // Configures just the Xvfb keyboard device. The rules names then say fr, while the core
    // keyboard still has de and us.
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"),
                    {QStringLiteral("-device"), QString::number(test::inputDeviceId("Xvfb keyboard")),
                     QStringLiteral("-layout"), QStringLiteral("fr")});
    // waitForFinished has to come first: the exit code means nothing until the process has ended.
    ASSERT_TRUE(setxkbmap.waitForFinished() && setxkbmap.exitCode() == 0);
    EXPECT_EQ(manager->listAllSources(), germanAndUs);
    // The core keyboard takes the keymap of the keyboard a key comes from.
    const int changesBefore = changes;
    test::tapUserKey("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > changesBefore; }));
    EXPECT_EQ(manager->listAllSources(),
              (std::vector<ListedInputSource>{{QStringLiteral("xkb:fr"), QStringLiteral("French"), true}}));
    // The new keymap has a single group, so the us group selected earlier is gone and fr is
    // current.
    EXPECT_EQ(manager->currentSourceId(), QStringLiteral("xkb:fr"));
}

TEST_F(XkbInputSourcesTest, LinuxServicesOnADisplay) {
    // No connection is handed over: the services have to find the fixture's server on their own,
    // and the three sources show that they did.
    const PlatformServices services = createLinuxPlatformServices();
    EXPECT_EQ(services.inputSources->enabledSources().size(), 3u);
    EXPECT_TRUE(services.accessibilityTrust->isTrusted());
    // A macOS settings address has nothing to open it here, and the call has to report that by
    // returning false.
    EXPECT_FALSE(services.systemSettings->open(QUrl(QStringLiteral("x-apple.systempreferences:x"))));
    EXPECT_EQ(services.systemKeychain->genericPassword(QStringLiteral("com.korvane.velto"),
                                                       QStringLiteral("openrouter")),
              std::nullopt);
}

// Uses no fixture, so no Xvfb server is started. One round has no DISPLAY at all, the other names
// a display that cannot be reached.
TEST(LinuxPlatformWithoutDisplay, ListsNothingAndRefusesEverySelection) {
    for (const char* display : {static_cast<const char*>(nullptr), ":4999"}) {
        SCOPED_TRACE(display ? display : "DISPLAY unset");
        // Has to be set before the services are created, which look for the display then. Being
        // declared first, it is also restored last, after the manager and the services are gone.
        const auto environment = display ? std::make_unique<test::ScopedEnv>("DISPLAY", display)
                                         : std::make_unique<test::ScopedEnv>("DISPLAY");
        const PlatformServices services = createLinuxPlatformServices();
        InputManager manager(*services.inputSources);
        EXPECT_TRUE(manager.listAllSources().empty());
        EXPECT_EQ(manager.currentSourceId(), std::nullopt);
        EXPECT_EQ(test::selectNow(manager, QStringLiteral("com.apple.keylayout.ABC")),
                  SelectionResult::failed);
        EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:us")), SelectionResult::failed);
        EXPECT_FALSE(services.accessibilityTrust->isTrusted());
    }
}

} // namespace
} // namespace velto
