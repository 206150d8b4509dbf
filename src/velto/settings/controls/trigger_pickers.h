#pragma once

#include "velto/config/config.h"
#include "velto/keys/hot_keys.h"

#include <QComboBox>
#include <QWidget>

#include <optional>

namespace velto {

class SettingsModel;

// How a feature is started: the pop-up of its two right-modifier gestures and "Shortcut…", and beside it,
// while a shortcut is set or being recorded, the shortcut's badge with "Change" or the prompt to press keys.
// Choosing a gesture ends any recording and clears the shortcut; "Shortcut…" starts a recording when none is
// set. The picker writes only on the user's choices and follows the model otherwise.
class TriggerPicker : public QWidget {
    Q_OBJECT

public:
    // What tells the members of the family apart.
    struct Member {
        HotKeys::ID id;
        int width;
        const char* tapLabelKey;
        const char* doubleTapLabelKey;
        // The section's shortcut, and the choice (0 or 1) its gesture shows without one.
        std::optional<Shortcut> (*shortcut)(const Config& config);
        int (*gestureChoice)(const Config& config);
        // Writes choice 0 or 1 and clears the section's shortcut.
        void (*choose)(Config& config, int choice);
    };

    // The pop-up's selections: the first gesture, the double tap, the custom shortcut.
    static constexpr int shortcutChoice = -1;

    QComboBox* popUp() const { return popUp_; }
    // The selection shown: 0, 1 or shortcutChoice.
    int selection() const;
    // The user's choice of a selection.
    void choose(int selection);

protected:
    TriggerPicker(SettingsModel& model, const Member& member, QWidget* parent);

private:
    void relabel();
    // The model's selection, with the shortcut's badge or the recording's prompt beside it.
    void showSelection();

    SettingsModel& model_;
    Member member_;
    QComboBox* popUp_;
    QWidget* beside_ = nullptr;
};

// Text polish: the leader tap of right ⌘, its double tap, or a shortcut.
class PolishTriggerPicker final : public TriggerPicker {
    Q_OBJECT

public:
    explicit PolishTriggerPicker(SettingsModel& model, QWidget* parent = nullptr);
};

// Dictation: tap or hold right ⌥ (push to talk), its double tap, or a shortcut.
class VoiceTriggerPicker final : public TriggerPicker {
    Q_OBJECT

public:
    explicit VoiceTriggerPicker(SettingsModel& model, QWidget* parent = nullptr);
};

} // namespace velto
