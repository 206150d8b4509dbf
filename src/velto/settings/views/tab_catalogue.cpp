/*
 * Keeps one static table of tabs and derives both the sidebar grouping and the settings pages from
 * it, so a tab added as a row turns up in each. tabGroups folds the rows into groups once and
 * hands out references to the stored layouts. builtInSettingsPages turns each row into a page
 * without a pane, while settingsPage looks up one row by its id and attaches the caller's pane
 * factory. Row order matters: it sets the order of groups and of tabs within them, and the first
 * row decides which group forms the short layout.
 */
#include "velto/settings/views/tab_catalogue.h"

#include "velto/settings/model/settings_model.h"

#include <optional>

namespace velto {

namespace {

// One row of the table: the sidebar group, the tab, the localisation keys of its sidebar label and of its
// header's title and description, the badge shown verbatim, and the field its master switch turns.
struct Tab {
    const char* group;
    // Must be unique in the table: settingsPage matches on it exactly, and with two equal ids the
    // later row would win.
    const char* id;
    const char* labelKey;
    const char* badge;
    const char* titleKey;
    const char* descriptionKey;
    // Empty for a tab that has no on/off field of its own, as "general".
    std::optional<Setting<bool>> masterSwitch;
};

// The tabs in the developer layout's order; the first group alone is the short layout.
const std::vector<Tab>& tabs() {
    static const std::vector<Tab> table{
        {"commercial", "voice", "nav.commercial.voice", "AI", "voice.title", "voice.desc",
         Setting<bool>{&Config::voice, &VoiceConfig::enabled}},
        {"commercial", "keyboard", "nav.commercial.typing", "Typing", "keys.title", "keys.desc",
         Setting<bool>{&Config::keys, &KeyConfig::enabled}},
        {"commercial", "clipboard", "nav.commercial.clipboard", "Clip", "clip.title", "clip.desc",
         Setting<bool>{&Config::clipboard, &ClipboardConfig::enabled,
                       [](SettingsModel& model) { model.refreshClipboard(); }}},
        {"keyboard", "leader", "nav.leader", "Leader", "leader.title", "leader.desc",
         Setting<bool>{&Config::leader, &LeaderConfig::enabled}},
        {"keyboard", "apps", "nav.sources", "Rules", "sources.title", "sources.desc",
         Setting<bool>{&Config::inputSourcesEnabled}},
        {"features", "polish", "nav.polish", "Polish", "polish.title", "polish.desc",
         Setting<bool>{&Config::polish, &PolishConfig::enabled}},
        {"extensions", "markdown", "nav.md", "MD", "md.title", "md.desc",
         Setting<bool>{&Config::markdown, &MarkdownConfig::enabled}},
        {"extensions", "json", "nav.json", "JSON", "json.title", "json.desc",
         Setting<bool>{&Config::json, &JSONConfig::enabled}},
        {"extensions", "tmux", "nav.tmux", "Tmux", "tmux.title", "tmux.desc",
         Setting<bool>{&Config::tmuxPiP, &TmuxPiPConfig::enabled,
                       [](SettingsModel& model) { model.refreshTmux(); }}},
        {"extensions", "safari", "nav.safari", "PiP", "safari.title", "safari.desc",
         Setting<bool>{&Config::safariPiP, &SafariPiPConfig::enabled,
                       [](SettingsModel& model) { model.refreshSafariExtension(); }}},
        {"system", "general", "nav.gen", "System", "gen.title", "gen.desc", std::nullopt},
    };
    return table;
}

SettingsPage pageOf(const Tab& tab) {
    return SettingsPage{
        .tabId = QString::fromLatin1(tab.id),
        .labelKey = QString::fromLatin1(tab.labelKey),
        .badge = QString::fromLatin1(tab.badge),
        .titleKey = QString::fromLatin1(tab.titleKey),
        .descriptionKey = QString::fromLatin1(tab.descriptionKey),
        .masterSwitch = tab.masterSwitch,
        .makePane = {},
        .readyWindow = {},
    };
}

// Compares each row only with the group opened last, so the rows of one group must stand together;
// a group resumed further down would appear twice. The voice, keyboard and clipboard rows share
// "commercial" and give one group of three ids, then the leader row opens "keyboard".
std::vector<TabGroup> groupsOf(const std::vector<Tab>& rows) {
    std::vector<TabGroup> groups;
    for (const Tab& tab : rows) {
        const QString group = QString::fromLatin1(tab.group);
        if (groups.empty() || groups.back().id != group)
            groups.push_back({group, {}});
        groups.back().tabIds << QString::fromLatin1(tab.id);
    }
    return groups;
}

} // namespace

const std::vector<TabGroup>& tabGroups(bool developerTabs) {
    static const std::vector<TabGroup> developerLayout = groupsOf(tabs());
    // Copied from the first developer group, so it has to be initialised after developerLayout,
    // and the table must not be empty.
    static const std::vector<TabGroup> shortLayout{developerLayout.front()};
    return developerTabs ? developerLayout : shortLayout;
}

SettingsPages builtInSettingsPages() {
    SettingsPages pages;
    for (const Tab& tab : tabs())
        pages.add(pageOf(tab));
    return pages;
}

SettingsPage settingsPage(const QString& tabId, std::function<QWidget*(SettingsModel& model)> makePane) {
    // Every tab a feature registers is in the table; a page that is not shows only its pane.
    SettingsPage page;
    // Set before the search so that an id without a row still keeps its name on the page.
    page.tabId = tabId;
    for (const Tab& tab : tabs()) {
        if (QLatin1StringView(tab.id) == tabId)
            page = pageOf(tab);
    }
    // Assigned after the loop, because a match replaces the whole page, including makePane, which
    // pageOf leaves empty.
    page.makePane = std::move(makePane);
    return page;
}

} // namespace velto
