/*
 * These tests open the settings window on its general page and drive the controls as a user would,
 * by mouse clicks or by emitting a combo box's signal. Controls are found by object name, and each
 * test compares their text and state with the model and with the fixture's fakes for permissions,
 * login item, daemon and stored defaults. Fakes are set first, then the model or a control is
 * acted on, and only then are the widgets looked up. The last test stands apart and checks the
 * shortening of paths under the home folder without any window.
 */
#include "settings_view_fixture.h"

#include "base/user_home.h"
#include "velto/settings/general/general_pane.h"

#include <QComboBox>
#include <QDir>

namespace velto {
namespace {

class GeneralPaneTest : public SettingsViewTest {
protected:
    // The page is added in the constructor, so it is there before a test body calls open(). Its
    // callback only counts, which lets a test press Quit and go on using the window.
    GeneralPaneTest() {
        pages.add(generalSettingsPage([this] { ++quits; }));
    }
    // Tab and language are set on the model before the view is made, so the first thing built is
    // this page in English.
    SettingsView& open() {
        makeModel().setTab(QStringLiteral("general"));
        model->setLanguage(AppLanguage::en);
        return makeView();
    }
    // Tells apart the three forms a permission row can take: a button gives its text, a label
    // gives its text, and any other widget counts as the granted mark. A control that isn't found
    // gives a null string, so a missing row can't pass for a granted one.
    QString shownText(const char* name) const {
        QWidget* control = find<QWidget>(QString::fromLatin1(name));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        return control ? QStringLiteral("granted mark") : QString();
    }
    int quits = 0;
};

TEST_F(GeneralPaneTest, PermissionRowsShowTheirState) {
    open();
    // Ghostty without a reading: nothing can be asked, so no button offers it.
    EXPECT_EQ(shownText("ghosttyAutomation"), text("gen.unavailable"));
    // A null key means the row is expected to show the granted mark instead of a text.
    struct Case {
        bool accessibility;
        Microphone::Access microphone;
        const char* accessibilityShown;
        const char* microphoneShown;
    };
    // The two permissions vary separately: the last row has accessibility granted while the
    // microphone is restricted. Denied and Restricted must read the same, and only NotDetermined
    // offers to grant.
    const Case cases[] = {
        {true, Microphone::Access::Granted, nullptr, nullptr},
        {false, Microphone::Access::NotDetermined, "gen.unavailable", "gen.grant"},
        {false, Microphone::Access::Denied, "gen.unavailable", "gen.no_input"},
        {true, Microphone::Access::Restricted, nullptr, "gen.no_input"},
    };
    // Nothing names the granted mark's text alone: it reads "Granted" beside its symbol.
    const auto expected = [this](const char* key) { return key ? text(key) : QStringLiteral("granted mark"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microphoneShown ? c.microphoneShown : "granted");
        fakes.trust.trusted = c.accessibility;
        fakes.microphone.status = c.microphone;
        // The view stays open across the cases, so the model has to take in the changed fakes
        // before the rows are read. In the second case the accessibility row then reads
        // "gen.unavailable" and the microphone row "gen.grant".
        model->refreshPermissions();
        EXPECT_EQ(shownText("accessibility"), expected(c.accessibilityShown));
        EXPECT_EQ(shownText("microphone"), expected(c.microphoneShown));
    }
}

TEST_F(GeneralPaneTest, LanguagePickerRelabelsTheWindowAndStoresTheChoice) {
    open();
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        SCOPED_TRACE(language.name);
        QComboBox* picker = find<QComboBox>(QStringLiteral("language"));
        // The item texts are copied before the choice is made, so the comparison below needs
        // nothing from the old picker, which is looked up anew afterwards.
        const QStringList before = [picker] {
            QStringList items;
            for (int i = 0; i < picker->count(); ++i)
                items << picker->itemText(i);
            return items;
        }();
        // Emitting the signal doesn't move the combo box's own index, so the currentIndex check
        // below shows that the page selected the new language itself. The enum's value serves as
        // the row number, which requires the rows to stand in the enum's order.
        emit picker->activated(static_cast<int>(language.value));
        EXPECT_EQ(model->language(), language.value);
        EXPECT_EQ(fakes.defaults.value(QStringLiteral("settingsLang")).toString(),
                  QString::fromLatin1(language.name.data(), qsizetype(language.name.size())));
        EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), text("gen.title"));
        EXPECT_EQ(find<QAbstractButton>(QStringLiteral("openFolder"))->text(), text("gen.reveal"));
        QComboBox* after = find<QComboBox>(QStringLiteral("language"));
        EXPECT_EQ(after->currentIndex(), static_cast<int>(language.value));
        // Language names are not translated: the first item reads the same whichever language was
        // chosen.
        EXPECT_EQ(after->itemText(0), before.front());
    }
}

TEST_F(GeneralPaneTest, OverlayLookSavesOnlyAChange) {
    open();
    // Counted after opening, so updates sent while the page was built don't matter. Choosing the
    // theme already in use must leave this count as it is.
    const std::size_t updates = fakes.daemon.updates.size();
    QComboBox* styles = find<QComboBox>(QStringLiteral("overlayLook"));
    emit styles->activated(static_cast<int>(model->config().theme));
    EXPECT_EQ(fakes.daemon.updates.size(), updates);
    emit styles->activated(static_cast<int>(VeltoThemeStyle::tokyoNight));
    EXPECT_EQ(onDisk().theme, VeltoThemeStyle::tokyoNight);
    EXPECT_EQ(fakes.themes.back(), VeltoThemeStyle::tokyoNight);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("overlayLook"))->currentText(), QStringLiteral("Tokyo Night (Moody Indigo)"));
}

// Each click flips the switch, so the first installs the login item and the second removes it. The
// button is found again for every check.
TEST_F(GeneralPaneTest, StartAtLoginQuitAndMemory) {
    open();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("launchAtLogin")), Qt::LeftButton);
    EXPECT_TRUE(fakes.loginItem.installed);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("launchAtLogin"))->isChecked());
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("launchAtLogin")), Qt::LeftButton);
    EXPECT_FALSE(fakes.loginItem.installed);

    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("quit")), Qt::LeftButton);
    EXPECT_EQ(quits, 1);

    EXPECT_EQ(find<QLabel>(QStringLiteral("cpu"))->text(), QStringLiteral("0.0%"));
}

TEST_F(GeneralPaneTest, AStartAtLoginThatFailedLeavesTheSwitchOffAndSaysWhy) {
    open();
    EXPECT_FALSE(find<QLabel>(QStringLiteral("launchAtLoginError")));
    fakes.loginItem.installable = false;
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("launchAtLogin")), Qt::LeftButton);
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("launchAtLogin"))->isChecked());
    // An assertion that ends the test here, because the loop below reads this label's text through
    // the pointer.
    ASSERT_TRUE(find<QLabel>(QStringLiteral("launchAtLoginError")));

    // Each kind in its own words, in the window's language, with the path and the system's words in place.
    using Kind = LoginItemFailure::Kind;
    const QString path = QStringLiteral("/home/user/.config/systemd/user");
    const QString said = QStringLiteral("Failed to connect to bus: No medium found");
    // The arguments stand in the order of the placeholders in the translated text.
    const struct {
        LoginItemFailure failure;
        const char* key;
        QStringList arguments;
    } kinds[] = {
        {{Kind::executablePathRefused, path}, "gen.launch_login_path_refused", {path}},
        {{Kind::logPathRefused, path}, "gen.launch_login_log_path_refused", {path}},
        {{Kind::folderNotCreated, path, QStringLiteral("File exists")},
         "gen.launch_login_no_folder",
         {path, QStringLiteral("File exists")}},
        {{Kind::unitNotWritten, path, QStringLiteral("Is a directory")},
         "gen.launch_login_not_written",
         {path, QStringLiteral("Is a directory")}},
        {{Kind::noUserSession, {}, said}, "gen.launch_login_no_session", {said}},
        {{Kind::serviceNotStarted, {}, said}, "gen.launch_login_not_started", {said}},
    };
    // The language changes while the error from the first failure is showing, so the messages
    // below are compared in German.
    model->setLanguage(AppLanguage::de);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        fakes.loginItem.refusal = kind.failure;
        // A refused start leaves the switch off, so every round's click is a new attempt to turn
        // it on and brings the new refusal.
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("launchAtLogin")), Qt::LeftButton);
        QString expected = text(kind.key);
        // QString::arg fills the lowest numbered placeholder left, one per call: for
        // folderNotCreated the path goes in first, then "File exists".
        for (const QString& argument : kind.arguments)
            expected = expected.arg(argument);
        EXPECT_EQ(find<QLabel>(QStringLiteral("launchAtLoginError"))->text(), expected);
    }

    fakes.loginItem.installable = true;
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("launchAtLogin")), Qt::LeftButton);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("launchAtLogin"))->isChecked());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("launchAtLoginError")));
}

TEST_F(GeneralPaneTest, TheBaselineIsTheLeanAgentsMemoryHandedOnAndNotTheWindows) {
    // The value is static and set before the view exists. 8,808,038 bytes divided by 1,048,576 is
    // just under 8.4, shown with one decimal; counting in millions would give 8.8.
    SettingsView::setBaselineMemory(8'808'038);
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("baselineMemory"))->text(), QStringLiteral("~8.4 MB"));
    // Without a baseline the page shows a dash. The language change comes after it, so the label
    // is read from a relabelled page, and the cleared value is not carried into later tests.
    SettingsView::setBaselineMemory(std::nullopt);
    model->setLanguage(AppLanguage::de);
    EXPECT_EQ(find<QLabel>(QStringLiteral("baselineMemory"))->text(), QStringLiteral("—"));
}

TEST(HomeAbbreviation, OnlyALeadingHomeBecomesTilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home must match whole path components: "/home/ann" is a prefix of "/home/anna/x", yet
    // that path stays as it is. A trailing slash on the home makes no difference, and a home of
    // "/" or an empty one shortens nothing.
    const Case cases[] = {
        {"/home/ann/.config/velto/config.json", "/home/ann", "~/.config/velto/config.json"},
        {"/home/ann/.config/velto/config.json", "/home/ann/", "~/.config/velto/config.json"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/srv/home/ann/x", "/home/ann", "/srv/home/ann/x"},
        {"/home/ann/.config/velto/config.json", "/", "/home/ann/.config/velto/config.json"},
        {"/x", "", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(abbreviateHome(QString::fromLatin1(c.path), QString::fromLatin1(c.home)), QString::fromLatin1(c.shown))
            << c.path << " under " << c.home;
}

} // namespace
} // namespace velto
