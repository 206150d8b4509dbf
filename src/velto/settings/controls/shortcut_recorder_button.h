#pragma once

#include "velto/config/key_types.h"
#include "velto/keys/hot_keys.h"
#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/setting.h"

#include <QLabel>
#include <QWidget>

#include <optional>

namespace velto {

class SettingsModel;

// One global shortcut of the configuration with the way to record another: "Set Shortcut…" while none is
// set, else its badge and "Change"; while the model records this hot key, the prompt to press keys, which
// takes the keyboard focus from the button. It never writes the configuration: the model stores what it
// records, and the button shows the stored field. A screen reader hears the button with `purpose`, what the
// shortcut does (its row's title), since several stand on one page.
class ShortcutRecorderButton final : public RebuiltPart {
    Q_OBJECT

public:
    ShortcutRecorderButton(SettingsModel& model, HotKeys::ID id, ConfigField<std::optional<Shortcut>> shortcut,
                           QString purpose, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;

    HotKeys::ID id_;
    QString purpose_;
    std::optional<Shortcut> shortcut_;
};

// The badge of a set shortcut: its display label in a rounded box, inset `horizontalInset` at the sides.
QLabel* shortcutBadge(const Shortcut& shortcut, int horizontalInset, QWidget* parent = nullptr);
// "Press keys… (Esc cancels)" in orange, shown while a shortcut is being recorded. It takes the keyboard
// focus in place of the button that started the recording, so that a screen reader says it.
QLabel* pressKeysText(SettingsModel& model, QWidget* parent = nullptr);

} // namespace velto
