/*
 * Maps a key press in the history panel to the effect it should have, without carrying it out. The
 * result depends only on the arguments, so the table keeps no state between keys. A default-built
 * effect is unconsumed, which leaves the key to the search field and the desktop.
 */
#include "velto/clipboard_history/history_panel_keys.h"

namespace velto {
namespace {

using Kind = PanelKeyEffect::Kind;

PanelKeyEffect consumed(Kind kind, HistoryAction action = HistoryAction::copy, int value = 0) {
    return {kind, action, value, true};
}

HistoryAction useAction(bool canPaste) {
    return canPaste ? HistoryAction::paste : HistoryAction::copy;
}

} // namespace

PanelKeyEffect panelKeyEffect(const PanelKey& key, bool canPaste, bool searchEmpty, bool composing) {
    if (composing)
        return {};
    // Counting the modifiers makes each "only" flag exact: Control+Shift gives 2, so neither
    // commandOnly nor shiftOnly holds, and Enter then falls through to a plain paste.
    const int held = int(key.command) + int(key.option) + int(key.shift);
    const bool commandOnly = key.command && held == 1;
    const bool optionOnly = key.option && held == 1;
    const bool shiftOnly = key.shift && held == 1;
    using Name = PanelKey::Name;
    switch (key.name) {
    case Name::returnKey:
    case Name::enter:
        if (commandOnly || !canPaste)
            return consumed(Kind::useSelected, HistoryAction::copy);
        return consumed(Kind::useSelected, shiftOnly ? HistoryAction::pastePlain : HistoryAction::paste);
    case Name::tab:
        return consumed(Kind::toggleFilter);
    case Name::backspace:
        // Without Alt alone, Backspace must stay unconsumed so that it still edits the search
        // text.
        return optionOnly ? consumed(Kind::deleteSelected) : PanelKeyEffect{};
    case Name::escape:
        // The first Escape empties a filled search; the next one, with the search empty, closes
        // the panel.
        return consumed(searchEmpty ? Kind::close : Kind::clearSearch);
    case Name::up:
    case Name::down:
    case Name::pageUp:
    case Name::pageDown:
        if (held != 0)
            return {};
        return consumed(Kind::move, HistoryAction::copy,
                        key.name == Name::up       ? -1
                        : key.name == Name::down   ? 1
                        : key.name == Name::pageUp ? -8
                                                   : 8);
    case Name::letterP:
        return optionOnly ? consumed(Kind::togglePinSelected) : PanelKeyEffect{};
    case Name::digit:
        // Digits count from 1 and rows from 0, so Ctrl+3 uses row 2.
        return commandOnly ? consumed(Kind::useRow, useAction(canPaste), key.digit - 1) : PanelKeyEffect{};
    case Name::other:
        break;
    }
    return {};
}

} // namespace velto
