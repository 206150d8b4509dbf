#pragma once

#include <optional>

namespace velto {

// How the user takes an entry from the history panel.
enum class HistoryAction { paste, pastePlain, copy };

// A key pressed in the history panel, as the panel's key table knows it.
struct PanelKey {
    enum class Name {
        returnKey,
        enter,
        tab,
        backspace,
        escape,
        up,
        down,
        pageUp,
        pageDown,
        letterP,
        digit,
        other
    };
    Name name = Name::other;
    // 1 to 9 for a digit of the main row.
    int digit = 0;
    // ⌘ is Control or Super, ⌥ is Alt.
    bool command = false;
    bool option = false;
    bool shift = false;
};

// What a key does in the history panel.
struct PanelKeyEffect {
    enum class Kind {
        none,
        useSelected,
        useRow,
        toggleFilter,
        deleteSelected,
        togglePinSelected,
        clearSearch,
        close,
        move
    };
    Kind kind = Kind::none;
    // The action of useSelected and useRow.
    HistoryAction action = HistoryAction::copy;
    // useRow's row, counted from 0; move's step.
    int value = 0;
    // A key that is not consumed goes on to the search field and the desktop.
    bool consumed = false;
    friend bool operator==(const PanelKeyEffect&, const PanelKeyEffect&) = default;
};

// The panel's key table. `composing`: an input method is composing in the search field, which then keeps
// every key.
PanelKeyEffect panelKeyEffect(const PanelKey& key, bool canPaste, bool searchEmpty, bool composing);

} // namespace velto
