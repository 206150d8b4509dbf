/*
 * Builds the list of settings tabs in one pass: it starts from the built-in pages, adds the page
 * each feature supplies and returns the list by value, keeping no state of its own. What the
 * caller passes in goes only to the pages that use it.
 */
#include "velto/app/agent_settings_pages.h"

#include "velto/clipboard_history/settings/clipboard_pane.h"
#include "velto/daemon/settings/input_sources_pane.h"
#include "velto/keys/settings/keyboard_pane.h"
#include "velto/leader/settings/leader_pane.h"
#include "velto/polish/settings/polish_pane.h"
#include "velto/previews/settings/json_pane.h"
#include "velto/previews/settings/markdown_pane.h"
#include "velto/safari_pip/settings/safari_pip_pane.h"
#include "velto/settings/general/general_pane.h"
#include "velto/settings/views/app_chooser.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/tmux_pip/settings/tmux_pip_pane.h"
#include "velto/voice/settings/voice_pane.h"

namespace velto {

SettingsPages agentSettingsPages(std::function<void()> quit, const FocusedApplication& applications) {
    SettingsPages pages = builtInSettingsPages();
    // `quit` is moved into this page, so a page added further down must not use it.
    pages.add(generalSettingsPage(std::move(quit)));
    pages.add(leaderSettingsPage(&chooseApp));
    pages.add(clipboardSettingsPage(applications));
    pages.add(inputSourcesSettingsPage(applications));
    pages.add(keyboardSettingsPage());
    pages.add(polishSettingsPage());
    pages.add(voiceSettingsPage());
    // Both preview pages get this one loader. It is a local that ends with the function, so a page
    // that needs it later has to hold its own copy.
    const HTMLPreviewLoader previews;
    pages.add(markdownSettingsPage(previews));
    pages.add(jsonSettingsPage(previews));
    pages.add(tmuxPiPSettingsPage());
    pages.add(safariPiPSettingsPage());
    return pages;
}

} // namespace velto
