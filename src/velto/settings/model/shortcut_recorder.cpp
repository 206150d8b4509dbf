/*
 * Records a new shortcut for one hot key. recordShortcut() ends an earlier recording, pauses the
 * hot keys and starts the capture, whose presses go to shortcutPressed(); a usable press is
 * written to the configuration. Both Escape and a usable press end in stopRecordingShortcut(),
 * which drops the capture and resumes the hot keys.
 */
#include "velto/settings/model/settings_model.h"

namespace velto {
namespace {

// The key code of Escape, which alone ends a recording without a shortcut.
constexpr quint16 escapeKeyCode = 53;

// The configuration field that holds the shortcut of `id`.
std::optional<Shortcut>& shortcutField(Config& config, HotKeys::ID id) {
    switch (id) {
    case HotKeys::ID::voice:
        return config.voice.shortcut;
    case HotKeys::ID::polish:
        return config.polish.shortcut;
    case HotKeys::ID::clipboard:
        return config.clipboard.shortcut;
    case HotKeys::ID::tmuxNextWindow:
        return config.tmuxPiP.shortcutNext;
    case HotKeys::ID::tmuxPrevWindow:
        return config.tmuxPiP.shortcutPrev;
    case HotKeys::ID::tmuxPiPToggle:
        break;
    }
    return config.tmuxPiP.shortcutToggle;
}

} // namespace

void SettingsModel::recordShortcut(HotKeys::ID id) {
    stopRecordingShortcut();
    if (!services_.keyCapture)
        return;
    assign(recordingShortcut_, std::optional<HotKeys::ID>(id), SettingsProperty::recordingShortcut);
    services_.hotKeys.pause();
    shortcutCapture_ =
        services_.keyCapture->capture([this, id](const KeyCapture::Press& press) { shortcutPressed(id, press); });
}

void SettingsModel::stopRecordingShortcut() {
    shortcutCapture_.reset();
    // Without a recording the hot keys are not paused, so resume() is called once for one pause().
    if (!recordingShortcut_)
        return;
    assign(recordingShortcut_, std::optional<HotKeys::ID>(), SettingsProperty::recordingShortcut);
    services_.hotKeys.resume();
    refreshPolish();
}

void SettingsModel::shortcutPressed(HotKeys::ID id, const KeyCapture::Press& press) {
    if (press.keyCode == escapeKeyCode && press.flags == 0) {
        stopRecordingShortcut();
        return;
    }
    // A press that makes no shortcut is ignored and the recording goes on.
    if (!press.shortcut)
        return;
    edit([&](Config& config) { shortcutField(config, id) = press.shortcut; });
    if (id == HotKeys::ID::clipboard)
        refreshClipboard();
    // Last, because it drops the capture whose press is still being handled here.
    stopRecordingShortcut();
}

} // namespace velto
