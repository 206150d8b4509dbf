#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <QString>

#include <array>

namespace velto {

// The dictation tab: the trigger, the recognition language, filler words, media ducking, streaming, the
// voice disguise with its tuning and audition, the model version, the service key, and the key terms. Built
// again when the language changes; otherwise its controls follow the model in place, so a slider being
// dragged or an editor being typed in stays as it is. Pickers and sliders write only on the user's moves: a
// stored value they do not offer stays until the user chooses another.
class VoicePane final : public RebuiltPane {
    Q_OBJECT

public:
    // A recognition language: its stored code and its label in English and in Simplified Chinese.
    struct Language {
        const char* code;
        // The key of its name.
        const char* nameKey;
    };
    static const std::array<Language, 3> languages;

    explicit VoicePane(SettingsModel& model, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* recording();
    QWidget* keyterms();
    QWidget* auditionPanel();
    // The audition's buttons, by its state.
    void auditionButtons(QVBoxLayout* column);
};

// The value text of the pitch-shift slider, as C's printf writes it: "-400 c (-4.0st)".
QString pitchShiftText(float cents);

// The dictation tab's page: its header with the master switch on `voice.enabled`, and its pane.
SettingsPage voiceSettingsPage();

} // namespace velto
