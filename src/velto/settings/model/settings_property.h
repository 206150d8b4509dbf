/*
 * Names the settings properties that can change and carries word of a change to the model's
 * observers. A part of the model keeps a value in a field of its own and hands the field, the new
 * value and the matching enumerator to an announcer, which stores the value and calls the function
 * it was built with. The enumerator says only which property changed, so an observer has to read
 * the new value from the model. A table pairs the enumerators with their names.
 */
#pragma once

#include "base/enum_cases.h"

#include <array>
#include <functional>
#include <span>
#include <utility>

namespace velto {

// The properties of the settings model whose changes it announces, each named after its getter.
enum class SettingsProperty {
    // The working configuration and the window.
    config,
    configSaveError,
    tab,
    language,
    activeHelpText,
    // Drafts typed in the panes.
    keytermsDraft,
    elevenLabsKeyDraft,
    openRouterKeyDraft,
    newCommand,
    newCommandSource,
    // Status readings.
    sources,
    launchAtLogin,
    launchAtLoginError,
    multiplexers,
    focusSignalInstalled,
    lastFocusSignal,
    ghosttyAutomation,
    panes,
    tmuxActiveSession,
    accessibilityGranted,
    microphoneStatus,
    keyStatus,
    lastGesture,
    elevenLabsKeyStored,
    openRouterKeyStored,
    openRouterModels,
    shortcutFailures,
    // Announced at each clipboard refresh, changed or not, so hearing of it does not prove a new
    // value.
    clipboardStats,
    safariExtension,
    markdownStylesheets,
    // The shortcut recorder.
    recordingShortcut,
    // The voice audition.
    auditionState,
    auditionHasSample,
    auditionStatusMessage,
    // The preview samples.
    markdownPreviewHTML,
    jsonPreviewHTML,
    // The leader tree editor and its edit sheet.
    leaderExpandedSubmenus,
    leaderEditingCommand,
    leaderIsCreatingNew,
    leaderEditParentId,
    leaderEditKey,
    leaderEditTitle,
    leaderEditCategory,
    leaderEditAppPath,
    leaderEditVeltoAction,
    leaderEditWindowAction,
    leaderEditSystemAction,
    leaderEditTextAction,
    leaderEditShellCommand,
};

// Holds one row for each enumerator, in the order of the enum. A new property needs its
// enumerator, its row here and a size raised by one: a 50th row with the size left at 49 does not
// compile.
inline constexpr std::array<EnumCase<SettingsProperty>, 49> settingsPropertyCases{{
    {SettingsProperty::config, "config"},
    {SettingsProperty::configSaveError, "configSaveError"},
    {SettingsProperty::tab, "tab"},
    {SettingsProperty::language, "language"},
    {SettingsProperty::activeHelpText, "activeHelpText"},
    {SettingsProperty::keytermsDraft, "keytermsDraft"},
    {SettingsProperty::elevenLabsKeyDraft, "elevenLabsKeyDraft"},
    {SettingsProperty::openRouterKeyDraft, "openRouterKeyDraft"},
    {SettingsProperty::newCommand, "newCommand"},
    {SettingsProperty::newCommandSource, "newCommandSource"},
    {SettingsProperty::sources, "sources"},
    {SettingsProperty::launchAtLogin, "launchAtLogin"},
    {SettingsProperty::launchAtLoginError, "launchAtLoginError"},
    {SettingsProperty::multiplexers, "multiplexers"},
    {SettingsProperty::focusSignalInstalled, "focusSignalInstalled"},
    {SettingsProperty::lastFocusSignal, "lastFocusSignal"},
    {SettingsProperty::ghosttyAutomation, "ghosttyAutomation"},
    {SettingsProperty::panes, "panes"},
    {SettingsProperty::tmuxActiveSession, "tmuxActiveSession"},
    {SettingsProperty::accessibilityGranted, "accessibilityGranted"},
    {SettingsProperty::microphoneStatus, "microphoneStatus"},
    {SettingsProperty::keyStatus, "keyStatus"},
    {SettingsProperty::lastGesture, "lastGesture"},
    {SettingsProperty::elevenLabsKeyStored, "elevenLabsKeyStored"},
    {SettingsProperty::openRouterKeyStored, "openRouterKeyStored"},
    {SettingsProperty::openRouterModels, "openRouterModels"},
    {SettingsProperty::shortcutFailures, "shortcutFailures"},
    {SettingsProperty::clipboardStats, "clipboardStats"},
    {SettingsProperty::safariExtension, "safariExtension"},
    {SettingsProperty::markdownStylesheets, "markdownStylesheets"},
    {SettingsProperty::recordingShortcut, "recordingShortcut"},
    {SettingsProperty::auditionState, "auditionState"},
    {SettingsProperty::auditionHasSample, "auditionHasSample"},
    {SettingsProperty::auditionStatusMessage, "auditionStatusMessage"},
    {SettingsProperty::markdownPreviewHTML, "markdownPreviewHTML"},
    {SettingsProperty::jsonPreviewHTML, "jsonPreviewHTML"},
    {SettingsProperty::leaderExpandedSubmenus, "leaderExpandedSubmenus"},
    {SettingsProperty::leaderEditingCommand, "leaderEditingCommand"},
    {SettingsProperty::leaderIsCreatingNew, "leaderIsCreatingNew"},
    {SettingsProperty::leaderEditParentId, "leaderEditParentId"},
    {SettingsProperty::leaderEditKey, "leaderEditKey"},
    {SettingsProperty::leaderEditTitle, "leaderEditTitle"},
    {SettingsProperty::leaderEditCategory, "leaderEditCategory"},
    {SettingsProperty::leaderEditAppPath, "leaderEditAppPath"},
    {SettingsProperty::leaderEditVeltoAction, "leaderEditVeltoAction"},
    {SettingsProperty::leaderEditWindowAction, "leaderEditWindowAction"},
    {SettingsProperty::leaderEditSystemAction, "leaderEditSystemAction"},
    {SettingsProperty::leaderEditTextAction, "leaderEditTextAction"},
    {SettingsProperty::leaderEditShellCommand, "leaderEditShellCommand"},
}};
// The parameter has no name because its value is not used: its type alone picks this overload, so
// generic code can pass any value of the enum. The span points into the table above, which lives
// as long as the program, so it may be kept.
constexpr std::span<const EnumCase<SettingsProperty>> enumCases(SettingsProperty) {
    return settingsPropertyCases;
}

// How a part of the settings model tells the model's observers that one of its properties changed.
class PropertyAnnouncer final {
public:
    // The function must not be empty: calling an empty std::function throws std::bad_function_call
    // at the first announcement.
    explicit PropertyAnnouncer(std::function<void(SettingsProperty property)> announce)
        : announce_(std::move(announce)) {}

    // Announces without comparing, for a value that was stored directly or that observers must
    // hear of again.
    void operator()(SettingsProperty property) const { announce_(property); }
    // Takes `value` into `field` and announces `property`, only when the value is another.
    template <typename T> void assign(T& field, T value, SettingsProperty property) const {
        // T is deduced from both the field and the value, so their types must match exactly and be
        // comparable. With a field of false, assigning true stores and announces; assigning true
        // again stops here.
        if (field == value)
            return;
        // Stored before the announcement, so that an observer who reads the property during the
        // call finds the new value.
        field = std::move(value);
        announce_(property);
    }

private:
    std::function<void(SettingsProperty property)> announce_;
};

} // namespace velto
