/*
 * Compares the settings texts of each language with the English ones, pins some texts exactly, and
 * checks how lookups fall back and how the current language is chosen. The helpers placeholders()
 * and symbols() reduce a text to the parts a translation has to keep, so texts can be compared
 * without understanding the language. The fallback test builds its own small table to control
 * which texts are absent, and the last test writes its user defaults into a temporary home.
 */
#include "velto/settings/localization/localization.h"

#include "base/user_defaults.h"
#include "support/temp_home.h"

#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace velto {
namespace {

// Format placeholders a translation must carry over unchanged: Qt's %1 and %L1, printf's %d, %s, %@, %.1f
// (no space flag, so that "0.0% CPU" is text), and named {braces}.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(%L?\d+|%(\d+\$)?[-+#0]*\d*(\.\d+)?(ll|l|h)?[diuxXfFeEgGsc@]|\{[A-Za-z_][A-Za-z0-9_]*\})"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorting lets a translation change the word order: "%2 … %1" equals "%1 … %2". Since this is
    // a list and not a set, a placeholder used twice must still appear twice.
    std::sort(found.begin(), found.end());
    return found;
}

// Key symbols and pictographs (⌘ ⌥ ⇧ ⌫ → ✕ ⤢ ⚠ ±) that a translation keeps, plus the bullet of list items.
QSet<QChar> symbols(const QString& text) {
    QSet<QChar> found;
    for (QChar c : text) {
        // ASCII signs such as + and = are also in the math category, and the 0x7f limit leaves
        // translations free to differ in them. The bullet U+2022 counts as punctuation in Unicode,
        // so the condition names it separately.
        const bool symbol = c.category() == QChar::Symbol_Math || c.category() == QChar::Symbol_Other;
        if ((symbol && c.unicode() > 0x7f) || c == QChar(0x2022))
            found.insert(c);
    }
    return found;
}

TEST(LocalizationTable, EveryLanguageHasExactlyTheEnglishKeysWithUsableTexts) {
    const LocalizationTable& table = Localization::table();
    const LocalizationTable::Texts& english = table.texts(AppLanguage::en);
    // The loops below compare against the English texts, so an empty table would pass them; the
    // fixed count prevents that. Adding or removing a key means changing this number.
    ASSERT_EQ(english.size(), 474);
    for (AppLanguage language : allCases<AppLanguage>()) {
        SCOPED_TRACE(rawName(language).toStdString());
        const LocalizationTable::Texts& texts = table.texts(language);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString& key = it.key();
            ASSERT_TRUE(texts.contains(key)) << "missing " << key.toStdString();
            const QString& text = texts.value(key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(it.value())) << key.toStdString();
            // This is a subset test: a translation may add symbols but not drop one, whereas its
            // placeholders must match exactly.
            EXPECT_TRUE(symbols(text).contains(symbols(it.value()))) << key.toStdString();
            EXPECT_EQ(text.count(QLatin1Char('\n')), it.value().count(QLatin1Char('\n')))
                << key.toStdString();
        }
        // The loop above finds missing keys and this one finds surplus keys; only together do they
        // show that the key sets are equal.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            EXPECT_TRUE(english.contains(it.key())) << "extra " << it.key().toStdString();
    }
}

TEST(LocalizationTable, KeepsTheGivenEnglishAndChineseTextsExactly) {
    struct Case {
        const char* key;
        AppLanguage language;
        const char* text;
    };
    const Case cases[] = {
        {"menu.quit", AppLanguage::en, "Quit Velto (Stop Switching)"},
        {"menu.quit", AppLanguage::zh, "退出 Velto (停止切换)"},
        {"common.press_keys", AppLanguage::zh, "按下按键…（按 Esc 取消）"},
        {"clip.open_trigger_desc", AppLanguage::en,
         "Enter pastes, Shift+Enter plain text, Alt+P pins, Alt+Backspace deletes, Ctrl+1–9 quick paste."},
        {"polish.conflict_warning", AppLanguage::en,
         "⚠️ Conflict: Voice already uses Right Alt. Sharing the modifier fires both."},
        {"top.cpu_mem", AppLanguage::en, "0.0% CPU · Mem"},
        {"md.breaks_desc", AppLanguage::en,
         "Render soft line breaks as <br> (GFM-style, without requiring two trailing spaces)."},
        {"tmux.hints_content", AppLanguage::en,
         "• Drag anywhere: snaps to the nearest corner on release (avoids panels & taskbar).\n"
         "• Hover controls: reveals Close (✕) and Expand (⤢ to jump to Ghostty).\n"
         "• Quick jump: double-click anywhere on the panel to focus Ghostty."},
        {"safari.sites_desc", AppLanguage::en, "One domain per line, e.g. youtube.com, bilibili.com."},
        {"safari.sites_desc", AppLanguage::zh, "每行一个域名，例如 youtube.com、bilibili.com。"},
        {"json.depth_levels", AppLanguage::en, "Expand to level %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A key absent from the table comes back as the key itself, so it fails here as a
        // differing text.
        EXPECT_EQ(Localization::string(QString::fromUtf8(c.key), c.language), QString::fromUtf8(c.text));
    }
}

// The word boundaries keep ordinary words out of the match: \bMac\b passes over "Machine", and
// \bSpaces\b matches neither "Space" nor "Workspaces". Finder and Safari have none and are found
// even inside a longer word.
TEST(LocalizationTable, NamesWhatTheLinuxDesktopHasInEveryLanguage) {
    // Things of another desktop, as the eight languages name them: the program's counterparts on Linux are
    // the file manager, the preview window, the systemd user service, the credentials file, the taskbar,
    // workspaces and the browser. The desktops are Spaces; Space alone is the key of every keyboard.
    static const QRegularExpression elsewhere(QStringLiteral(
        R"(\bmacOS\b|\bMac\b|Finder|访达|Quick[ -]Look|LaunchAgent|Keychain|Schlüsselbund|trousseau|llavero|)"
        R"(キーチェーン|키체인|钥匙串|鑰匙圈|\bDock\b|SwiftUI|\bSpaces\b|Library/|System Settings|系统设置|)"
        R"(系統設定|Safari)"));
    const LocalizationTable& table = Localization::table();
    for (AppLanguage language : allCases<AppLanguage>()) {
        SCOPED_TRACE(rawName(language).toStdString());
        const LocalizationTable::Texts& texts = table.texts(language);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            EXPECT_FALSE(elsewhere.match(it.value()).hasMatch())
                << it.key().toStdString() << ": " << it.value().toStdString();
    }
}

TEST(LocalizationTable, TheBrowserTabIsNamedForTheBrowserInEveryLanguage) {
    // The tab, its title and the developer switch's help, which the sidebar and the header show for every
    // page, and the button that registers the extension with the browser.
    const std::pair<const char*, const char*> texts[] = {
        {"nav.safari", "Browser"},
        {"safari.title", "Browser Auto PiP"},
        {"dev.tabs_desc", "Show experimental tabs (Tmux, Browser PiP, Leader, etc.)"},
        {"safari.open_settings", "Register Browser Extension"},
    };
    for (const auto& [key, english] : texts) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Localization::string(QString::fromLatin1(key), AppLanguage::en), QString::fromUtf8(english));
        // The search is case-sensitive and covers only the displayed text, so the keys can keep
        // their lower-case "safari".
        for (AppLanguage language : allCases<AppLanguage>())
            EXPECT_FALSE(Localization::string(QString::fromLatin1(key), language).contains(QLatin1String("Safari")))
                << rawName(language).toStdString();
    }
}

TEST(LocalizationTable, FallsBackToEnglishThenToTheKey) {
    // Japanese has one of the two texts and Korean has no entry at all, so the lookups below cover
    // a direct hit, a single missing text and a wholly missing language.
    const LocalizationTable table({
        {AppLanguage::en, {{"common.cancel", "Cancel"}, {"menu.copy", "Copy"}}},
        {AppLanguage::ja, {{"menu.copy", "コピー"}}},
    });
    EXPECT_EQ(table.string("menu.copy", AppLanguage::ja), "コピー");
    EXPECT_EQ(table.string("common.cancel", AppLanguage::ja), "Cancel");
    EXPECT_EQ(table.string("common.cancel", AppLanguage::ko), "Cancel");
    EXPECT_EQ(table.string("no.such.key", AppLanguage::ja), "no.such.key");
    EXPECT_EQ(table.string("no.such.key", AppLanguage::en), "no.such.key");

    EXPECT_EQ(Localization::string("no.such.key", AppLanguage::de), "no.such.key");
    // Had the traditional Chinese text been missing, the fallback would make both sides equal, so
    // a difference proves that the language has its own text.
    EXPECT_NE(Localization::string("keys.slash_enabled", AppLanguage::zht),
              Localization::string("keys.slash_enabled", AppLanguage::en));
}

TEST(Localization, CurrentLanguageComesFromTheUserDefaults) {
    struct Case {
        const char* name;
        const char* settingsLang;
        const char* appLanguage;
        AppLanguage expected;
    };
    // A null pointer leaves the key unwritten, while "" writes an empty value, and the two differ:
    // the older key counts only when the settings key is absent. So "xx" with "ko" gives zh, the
    // result for anything not recognised, and not Korean.
    const Case cases[] = {
        {"neither key", nullptr, nullptr, AppLanguage::zh},
        {"older key only", nullptr, "ko", AppLanguage::ko},
        {"settings key wins", "de", "ko", AppLanguage::de},
        {"unknown settings value does not fall back", "xx", "ko", AppLanguage::zh},
        {"empty settings value does not fall back", "", "fr", AppLanguage::zh},
        {"unknown older value", nullptr, "pt", AppLanguage::zh},
        {"traditional Chinese", "zh-Hant", nullptr, AppLanguage::zht},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so that keys written by the case before cannot affect this
        // one.
        test::TempHome home;
        {
            // The inner block destroys this object before the language is read, and its destructor
            // writes pending changes to the file.
            QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
            if (c.settingsLang)
                defaults.setValue("settingsLang", QString::fromLatin1(c.settingsLang));
            if (c.appLanguage)
                defaults.setValue("appLanguage", QString::fromLatin1(c.appLanguage));
        }
        EXPECT_TRUE(userDefaultsPath().startsWith(home.path() + "/.config/com.korvane.velto/"));
        EXPECT_EQ(Localization::currentLanguage(), c.expected);
    }
}

} // namespace
} // namespace velto
