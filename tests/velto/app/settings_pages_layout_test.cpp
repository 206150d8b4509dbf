// Every page the agent's settings window registers, in every interface language, at the window's minimum
// width and as tall as the page: a screenshot for a person to look at, the check that nothing shown is
// cut, elided or scrolled sideways and that every pop-up list shows its items whole, and the check that every
// text shown, help texts included, is in the page's language and names keys as a PC's keyboard does.
#include "platform/linux/x11/xkb_input_sources.h"
#include "velto/app/agent_settings_pages.h"
#include "velto/settings/views/detail_container_view.h"
#include "velto/settings/views/help_icon.h"

#include "layout_faults.h"
#include "support/accessibility_walk.h"
#include "settings_view_fixture.h"
#include "support/fake_focused_application.h"
#include "support/screenshots.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTextDocumentFragment>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velto {
namespace {

// A part that a page shows only after something happened, shown on its own: each reason why the start at
// login failed, and the leader's command editor over its page with each action type.
struct Occasion {
    const char* tabId;
    const char* name;
    std::function<void(SettingsModel& model, test::FakeSettingsServices& fakes)> show;
};

// The start at login refused for `failure`.
Occasion loginFailed(const char* name, LoginItemFailure failure) {
    return {"general", name, [failure](SettingsModel& model, test::FakeSettingsServices& fakes) {
                fakes.loginItem.installable = false;
                fakes.loginItem.refusal = failure;
                model.setLaunchAtLogin(true);
            }};
}

// A new command in the editor, with the action type `category`.
Occasion commandEditor(const char* category) {
    return {"leader", category, [category](SettingsModel& model, test::FakeSettingsServices&) {
                model.startEditingLeaderCommand(std::nullopt, true, std::nullopt);
                model.setLeaderEditCategory(QString::fromLatin1(category));
            }};
}

const std::vector<Occasion>& occasions() {
    using Kind = LoginItemFailure::Kind;
    const QString path = QStringLiteral("/home/user/.config/systemd/user");
    const QString said = QStringLiteral("Failed to connect to bus: No medium found");
    static const std::vector<Occasion> all{
        loginFailed("login_path_refused", {Kind::executablePathRefused, QStringLiteral("/opt/it's/velto")}),
        loginFailed("login_log_path_refused",
                    {Kind::logPathRefused, QStringLiteral("/home/user/logs\tvelto")}),
        loginFailed("login_no_folder", {Kind::folderNotCreated, path, QStringLiteral("File exists")}),
        loginFailed("login_not_written", {Kind::unitNotWritten, path, QStringLiteral("Is a directory")}),
        loginFailed("login_no_session", {Kind::noUserSession, {}, said}),
        loginFailed("login_not_started", {Kind::serviceNotStarted, {}, said}),
        commandEditor("app"),
        commandEditor("velto"),
        commandEditor("window"),
        commandEditor("system"),
        commandEditor("text"),
        commandEditor("shell"),
    };
    return all;
}

// A page as it opens on the default configuration, or with every part shown that a configuration can add
// (set shortcuts with their badges, application cards with program rules, lists with entries), or with one
// of its occasional parts (`occasion` names it).
struct PageState {
    std::string tabId;
    bool filled;
    std::string occasion = {};
};

std::string stateName(const PageState& state) {
    return state.tabId + (state.filled ? "_filled" : "") +
           (state.occasion.empty() ? "" : "_" + state.occasion);
}

void PrintTo(const PageState& state, std::ostream* out) {
    *out << stateName(state);
}

std::vector<PageState> registeredPageStates() {
    std::vector<PageState> states;
    const test::FakeFocusedApplication applications;
    const SettingsPages pages = agentSettingsPages({}, applications);
    for (const SettingsPage& page : pages.all()) {
        for (const bool filled : {false, true})
            states.push_back({page.tabId.toStdString(), filled});
    }
    for (const Occasion& occasion : occasions())
        states.push_back({occasion.tabId, false, occasion.name});
    return states;
}

// Fills every optional part of the pages with the longest values a person might store.
void fill(Config& config) {
    config.voice.shortcut = Shortcut{40, 0x1B00, QStringLiteral("⌃⌥⇧⌘K")};
    config.polish.shortcut = Shortcut{35, 0x1800, QStringLiteral("⌃⌥P")};
    const QString terminal = QStringLiteral("com.apple.Terminal");
    config.rules[terminal] = QStringLiteral("xkb:de");
    config.commandRules[terminal][QStringLiteral("claude")] = QStringLiteral("xkb:fr");
    config.textModes[terminal] = TextMode::box;
    config.clipboard.ignoredApps = {QStringLiteral("org.keepassxc.KeePassXC"), terminal};
    config.safariPiP.sites = {QStringLiteral("video.example.org"), QStringLiteral("www.example.com")};
    // Two features on one shortcut: the keyboard page warns.
    config.clipboard.shortcut = config.polish.shortcut;
    config.clipboard.enabled = true;
    config.polish.enabled = true;
    // An integration whose program is nowhere: its row says so.
    config.integrations.zellij = {.enabled = true, .binary = QStringLiteral("/nowhere/zellij")};
}

// Puts the services in the states that make the pages show what they show only sometimes: named layouts,
// a key engine the X server refused, a browser host turned off, an audition that could not record.
void fill(test::FakeSettingsServices& fakes) {
    fakes.inputSources.setSources(
        {test::keyboardSource(QStringLiteral("xkb:us"), QStringLiteral("English (US)")),
         test::keyboardSource(QStringLiteral("xkb:de"), QStringLiteral("German")),
         test::keyboardSource(QStringLiteral("xkb:fr"), QStringLiteral("French"))});
    fakes.inputSources.translate = &XkbInputSources::translatedLayoutName;
    fakes.inputs.refreshCache();
    fakes.keys.current = KeyEngineStatus::Status::failed;
    fakes.browserExtension.current = SafariExtension::State::off;
    fakes.microphone.status = Microphone::Access::Granted;
    fakes.audio.startError = QStringLiteral("No microphone input available");
}

// The texts a person reads in the view and the sheets over it: labels, buttons, help texts, every item of the
// pickers and the hints of empty fields; a text made of names joined by " › " counts name by name. Left out
// are the texts that are the same in every language, by the widgets that show them: the leader's command
// titles and submenu names, which are the user's own, also where the command editor offers the submenus as
// the parent menu (every item of its picker but the first, the root); the sidebar's badges, which are the
// same tags in every language; and the language picker, which names each language in itself.
QStringList shownTexts(const QWidget& view) {
    static const QSet<QString> sameInEveryLanguage{QStringLiteral("leaderTitle"), QStringLiteral("leaderToggle"),
                                                   QStringLiteral("tabBadge"), QStringLiteral("language")};
    QStringList texts;
    for (const QWidget* widget : view.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&view) || sameInEveryLanguage.contains(widget->objectName()))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << (Qt::mightBeRichText(label->text())
                          ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                          : label->text());
        else if (const auto* help = qobject_cast<const HelpIcon*>(widget))
            texts << help->helpText();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts << edit->placeholderText();
        if (const auto* picker = qobject_cast<const QComboBox*>(widget)) {
            const int own = picker->objectName() == QLatin1String("sheetParent") ? 1 : picker->count();
            for (int item = 0; item < own; ++item)
                texts << picker->itemText(item);
        }
    }
    QStringList names;
    for (const QString& text : texts)
        names << text.split(QStringLiteral(" › "), Qt::SkipEmptyParts);
    return names;
}

// The shown texts that are another language's text of a key that `language` has a text of its own for, each
// with that language and key; a text that is also one of `language`'s own is not counted.
QStringList foreignTexts(const QStringList& shown, AppLanguage language) {
    const LocalizationTable& table = Localization::table();
    const LocalizationTable::Texts& own = table.texts(language);
    const QList<QString> ownValues = own.values();
    const QSet<QString> ownTexts(ownValues.begin(), ownValues.end());
    QStringList foreign;
    for (const QString& text : shown) {
        if (ownTexts.contains(text))
            continue;
        for (const EnumCase<AppLanguage>& other : appLanguageCases) {
            const QString key = table.texts(other.value).key(text);
            if (other.value != language && !key.isEmpty() && own.contains(key)) {
                foreign << QStringLiteral("\"%1\" (%2 of %3)").arg(text, rawName(other.value), key);
                break;
            }
        }
    }
    return foreign;
}

// The shown texts that name a key by its macOS symbol instead of the PC key's name.
QStringList macKeySymbols(const QStringList& shown) {
    static const QRegularExpression symbols(QStringLiteral("[⌘⌥⌃⇧]"));
    QStringList found;
    for (const QString& text : shown) {
        if (text.contains(symbols))
            found << QStringLiteral("\"%1\" (a macOS key symbol)").arg(text);
    }
    return found;
}

// The shown texts written in a script that `language` does not use: Chinese characters, kana or hangul in
// a language of Latin letters, hangul in Japanese, kana in Korean or Chinese.
QStringList textsInAnotherScript(const QStringList& shown, AppLanguage language) {
    const auto foreign = [language](QChar::Script script) {
        const bool kana = script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
        switch (language) {
        case AppLanguage::ja:
            return script == QChar::Script_Hangul;
        case AppLanguage::ko:
            return kana;
        case AppLanguage::zh:
        case AppLanguage::zht:
            return kana || script == QChar::Script_Hangul;
        default:
            return kana || script == QChar::Script_Hangul || script == QChar::Script_Han;
        }
    };
    QStringList found;
    for (const QString& text : shown) {
        if (std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return foreign(c.script()); }))
            found << QStringLiteral("\"%1\" (in another script)").arg(text);
    }
    return found;
}

// The shown texts that hold an English name of a key or of a tap of it where `language` has a name of its
// own: "Right Super" inside a German sentence, "Tap Hyper" in a French one.
QStringList englishKeyNames(const QStringList& shown, AppLanguage language) {
    if (language == AppLanguage::en)
        return {};
    QStringList english;
    // A key's text, with `name` in its place where it has one.
    const auto add = [&](const QString& key, const QString& name = {}) {
        const auto text = [&](AppLanguage in) {
            const QString said = Localization::string(key, in);
            return name.isEmpty() ? said : said.arg(name);
        };
        if (text(language) != text(AppLanguage::en))
            english << text(AppLanguage::en);
    };
    const QStringList keys{Localization::string(QStringLiteral("keys.remap_cmd"), AppLanguage::en),
                           Localization::string(QStringLiteral("keys.remap_opt"), AppLanguage::en),
                           QStringLiteral("Super"), QStringLiteral("Hyper")};
    add(QStringLiteral("keys.remap_cmd"));
    add(QStringLiteral("keys.remap_opt"));
    for (const QString& name : keys) {
        for (const char* gesture : {"keys.gesture_tap", "keys.gesture_double_tap", "keys.gesture_tap_hold"})
            add(QString::fromLatin1(gesture), name);
    }
    QStringList found;
    for (const QString& text : shown) {
        for (const QString& name : english) {
            if (text.contains(name)) {
                found << QStringLiteral("\"%1\" (the English \"%2\")").arg(text, name);
                break;
            }
        }
    }
    return found;
}

// The shown texts that the English page shows as they are, though `language` is another: English left
// behind. Counted are texts of two or more words of Latin letters, not all capitals, that are none of the
// language's own texts; names, numbers, units, paths and identifiers are single words or none. A word ends
// at a space, the text's end or punctuation ("Path:", "off."), not inside a path or identifier ("xkb:us",
// "example.com", "a/b").
QStringList englishLeftBehind(const QStringList& shown, const QSet<QString>& shownInEnglish,
                              AppLanguage language) {
    if (language == AppLanguage::en)
        return {};
    static const QRegularExpression word(
        QStringLiteral("(?<![\\w.:/+-])(?=[A-Za-z]*[a-z])[A-Za-z]{2,}(?![\\w/+-]|[.:]\\S)"));
    const QList<QString> ownValues = Localization::table().texts(language).values();
    const QSet<QString> own(ownValues.begin(), ownValues.end());
    QStringList found;
    for (const QString& text : shown) {
        if (!shownInEnglish.contains(text) || own.contains(text))
            continue;
        auto words = word.globalMatch(text);
        int count = 0;
        while (words.hasNext() && count < 2) {
            words.next();
            ++count;
        }
        if (count >= 2)
            found << QStringLiteral("\"%1\" (as in English)").arg(text);
    }
    return found;
}

class SettingsPageLayout : public SettingsViewTest, public ::testing::WithParamInterface<PageState> {
protected:
    test::FakeFocusedApplication applications;

    SettingsPageLayout() {
        pages = agentSettingsPages({}, applications);
        // Every tab in the sidebar, so that every tab label is checked too.
        fakes.defaults.setValue(QStringLiteral("enableDeveloperTabs"), true);
        if (GetParam().filled) {
            fill(fakes.daemon.running);
            EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
            fill(fakes);
        }
    }
    SettingsModel& makeFilledModel() {
        SettingsModel& made = makeModel();
        made.reload();
        if (GetParam().filled)
            made.startAuditionRecord();
        return made;
    }
    // Shows the state's occasional part, once the page is there.
    void showOccasion() {
        for (const Occasion& occasion : occasions()) {
            if (occasion.name == GetParam().occasion)
                occasion.show(*model, fakes);
        }
        settle();
    }
    // The command editor, while it is open over the page.
    QWidget* sheet() const { return view->findChild<QWidget*>(QStringLiteral("leaderSheet")); }

    // Makes the window as tall as the sidebar and the whole pane need, so that nothing scrolls.
    void fitHeight() {
        for (int round = 0; round < 3; ++round) {
            // The pane is rebuilt on a change of language: the scroll area is found anew once the old is gone.
            auto* scroll = find<QScrollArea>(QStringLiteral("paneScroll"));
            ASSERT_TRUE(scroll);
            const QWidget* body = scroll->widget();
            const int width = scroll->viewport()->width();
            const int wanted = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
            const int missing = wanted - scroll->viewport()->height();
            if (missing <= 0)
                return;
            view->resize(SettingsView::minimumSize.width(), view->height() + missing);
        }
    }
};

TEST_P(SettingsPageLayout, FitsTheMinimumWidthInEveryLanguage) {
    const QString tabId = QString::fromStdString(GetParam().tabId);
    const QString state =
        (GetParam().filled ? QStringLiteral("-filled") : QString()) +
        (GetParam().occasion.empty() ? QString()
                                     : QStringLiteral("-") + QString::fromStdString(GetParam().occasion));
    makeModel().setTab(tabId);
    makeView();
    showOccasion();
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        const QString languageTag = rawName(language.value);
        SCOPED_TRACE(languageTag.toStdString());
        model->setLanguage(language.value);
        view->resize(SettingsView::minimumSize);
        fitHeight();
        settle();
        ASSERT_EQ(view->detail()->page()->tabId, tabId);
        const QString name = QStringLiteral("settings-%1-%2%3").arg(tabId, languageTag, state);
        EXPECT_TRUE(view->grab().save(test::screenshotPath(name)));
        if (QWidget* editor = sheet()) {
            EXPECT_TRUE(editor->grab().save(test::screenshotPath(name + QStringLiteral("-editor"))));
        }
        QStringList faults = test::layoutFaults(view.get());
        if (view->width() != SettingsView::minimumSize.width())
            faults << QStringLiteral("the content asks for a wider window");
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

TEST_P(SettingsPageLayout, ShowsEveryTextInThePagesLanguage) {
    const QString tabId = QString::fromStdString(GetParam().tabId);
    makeFilledModel().setTab(tabId);
    makeView();
    showOccasion();
    model->setLanguage(AppLanguage::en);
    settle();
    const QStringList english = shownTexts(*view);
    const QSet<QString> shownInEnglish(english.begin(), english.end());
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        SCOPED_TRACE(rawName(language.value).toStdString());
        model->setLanguage(language.value);
        settle();
        ASSERT_EQ(view->detail()->page()->tabId, tabId);
        const QStringList shown = shownTexts(*view);
        const QStringList faults = foreignTexts(shown, language.value) + macKeySymbols(shown) +
                                   textsInAnotherScript(shown, language.value) +
                                   englishKeyNames(shown, language.value) +
                                   englishLeftBehind(shown, shownInEnglish, language.value);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

// A screen reader walking the window finds a name for every control, in the page's language: the name its row
// or label shows, never the entry a picker shows alone.
TEST_P(SettingsPageLayout, NamesEveryControlForAScreenReader) {
    const QString tabId = QString::fromStdString(GetParam().tabId);
    makeFilledModel().setTab(tabId);
    makeView();
    showOccasion();
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::ja}) {
        SCOPED_TRACE(rawName(language).toStdString());
        model->setLanguage(language);
        settle();
        ASSERT_EQ(view->detail()->page()->tabId, tabId);
        QStringList faults = test::unnamedControls(*view);
        if (QWidget* editor = sheet())
            faults += test::unnamedControls(*editor);
        QStringList names;
        for (const test::AccessibleControl& control : test::accessibleControls(*view))
            names << control.name;
        faults += foreignTexts(names, language) + macKeySymbols(names);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RegisteredPages, SettingsPageLayout, ::testing::ValuesIn(registeredPageStates()),
                         [](const ::testing::TestParamInfo<PageState>& info) {
                             return stateName(info.param);
                         });

} // namespace
} // namespace velto
