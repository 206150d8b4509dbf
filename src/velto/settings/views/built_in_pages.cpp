/*
 * Assembles the table of settings tabs as plain data: identifiers, text keys, badges and the
 * functions that read and set each tab's master switch. Each entry goes through page(), which
 * turns the literals into strings, and is added to the collection that is returned. No model or
 * configuration is touched while the table is built; the lambdas receive them when they are
 * called.
 */
#include "velto/settings/views/built_in_pages.h"

#include "velto/settings/model/settings_model.h"

namespace velto {

namespace {

// Labels, titles and descriptions are passed as localization keys, but the badge is the literal
// text. makePane stays empty, so these entries describe a tab without supplying its pane.
SettingsPage page(const char* id, const char* labelKey, const char* badge, const char* titleKey,
                  const char* descriptionKey, std::optional<MasterSwitch> masterSwitch) {
    return SettingsPage{
        .tabId = QString::fromLatin1(id),
        .labelKey = QString::fromLatin1(labelKey),
        .badge = QString::fromLatin1(badge),
        .titleKey = QString::fromLatin1(titleKey),
        .descriptionKey = QString::fromLatin1(descriptionKey),
        .masterSwitch = std::move(masterSwitch),
        .makePane = {},
    };
}

} // namespace

SettingsPages builtInSettingsPages() {
    SettingsPages pages;
    // The explicit bool& return type matters: a lambda without it would return a copy of the flag,
    // and a write through it would not reach the configuration.
    pages.add(page("polish", "nav.polish", "Polish", "polish.title", "polish.desc",
                   configSwitch([](Config& c) -> bool& { return c.polish.enabled; })));
    pages.add(page("voice", "nav.commercial.voice", "AI", "voice.title", "voice.desc",
                   configSwitch([](Config& c) -> bool& { return c.voice.enabled; })));
    // This switch also carries a function that refreshes the clipboard state in the model; the
    // tmux and safari tabs pass a similar one.
    pages.add(page("clipboard", "nav.commercial.clipboard", "Clip", "clip.title", "clip.desc",
                   configSwitch([](Config& c) -> bool& { return c.clipboard.enabled; },
                                [](SettingsModel& model) { model.refreshClipboard(); })));
    pages.add(page("leader", "nav.leader", "Leader", "leader.title", "leader.desc",
                   configSwitch([](Config& c) -> bool& { return c.leader.enabled; })));
    // Here reading and setting are separate: the value is read from the configuration, but a
    // change goes through the model's own setter instead of a reference to the field.
    pages.add(page("apps", "nav.sources", "Rules", "sources.title", "sources.desc",
                   MasterSwitch{
                       .read = [](const Config& c) { return c.inputSourcesEnabled; },
                       .set = [](SettingsModel& model, bool on) { model.setInputSourcesEnabled(on); },
                   }));
    // The tab id, the navigation key and the title prefix differ here ("keyboard", "typing",
    // "keys"), so none can be derived from another.
    pages.add(page("keyboard", "nav.commercial.typing", "Typing", "keys.title", "keys.desc",
                   MasterSwitch{
                       .read = [](const Config& c) { return c.keys.enabled; },
                       .set = [](SettingsModel& model, bool on) { model.setKeysEnabled(on); },
                   }));
    // The inner lambda captures `on` by value and changes just the enabled flag, leaving the other
    // Markdown settings as they are. The json tab works the same way.
    pages.add(page("markdown", "nav.md", "MD", "md.title", "md.desc",
                   MasterSwitch{
                       .read = [](const Config& c) { return c.markdown.enabled; },
                       .set = [](SettingsModel& model,
                                 bool on) { model.updateMarkdown([on](MarkdownConfig& s) { s.enabled = on; }); },
                   }));
    pages.add(page("json", "nav.json", "JSON", "json.title", "json.desc",
                   MasterSwitch{
                       .read = [](const Config& c) { return c.json.enabled; },
                       .set = [](SettingsModel& model,
                                 bool on) { model.updateJSON([on](JSONConfig& s) { s.enabled = on; }); },
                   }));
    pages.add(page("tmux", "nav.tmux", "Tmux", "tmux.title", "tmux.desc",
                   configSwitch([](Config& c) -> bool& { return c.tmuxPiP.enabled; },
                                [](SettingsModel& model) { model.refreshTmux(); })));
    pages.add(page("safari", "nav.safari", "PiP", "safari.title", "safari.desc",
                   configSwitch([](Config& c) -> bool& { return c.safariPiP.enabled; },
                                [](SettingsModel& model) { model.refreshSafariExtension(); })));
    // The one tab without a master switch, which std::nullopt states explicitly.
    pages.add(page("general", "nav.gen", "System", "gen.title", "gen.desc", std::nullopt));
    return pages;
}

} // namespace velto
