#pragma once

#include "platform/event_flags.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velto {

// The questions and requests of slash tracking to the slash-switch controller. The six questions are asked
// on the key engine's thread; the three requests are sent to the main thread.
struct SlashHandlers {
    std::function<bool()> isContextActive = [] { return false; };
    std::function<bool()> isSlashSwitchEnabled = [] { return false; };
    std::function<std::string()> targetInputSource = [] { return std::string("com.apple.keylayout.ABC"); };
    std::function<bool()> restoreOnEnter = [] { return true; };
    std::function<bool()> onlyAtLineStart = [] { return false; };
    std::function<bool()> hasPendingRestore = [] { return false; };
    // A slash starts a command: switch from this source to the target and type the slash again.
    std::function<void(const std::string& currentSourceId)> onSlash = [](const std::string&) {};
    // The command was submitted: the source before it comes back, and `ended` is called once that has taken
    // effect, failed, or is not made.
    std::function<void(std::function<void()> ended)> onEnter = [](const std::function<void()>& ended) {
        ended();
    };
    // The command was abandoned; as onEnter.
    std::function<void(std::function<void()> ended)> onCancel = [](const std::function<void()>& ended) {
        ended();
    };
};

// Follows what is typed on the current line of a terminal or agent, so that a slash that starts a command is
// typed in the target input source and the previous source comes back when the command is submitted or
// abandoned. Lives on the key engine's thread.
class SlashTracker final {
public:
    // What a key-down asks of the engine.
    struct Outcome {
        enum class Request { none, slash, enter, cancel };
        // The slash that starts a command: the engine swallows it.
        bool swallow = false;
        Request request = Request::none;
    };

    // How a key-down, at the modifiers held with it, types a slash. A slash starts a command as the current
    // layout types it, with whatever modifiers it needs there (Shift+7 in the German layout); at a line
    // start, so does the key that types a slash in the target source, for layouts that have no slash of
    // their own on an easy key.
    enum class SlashKey { none, inCurrentLayout, inTargetOnly };
    // What the key types in the current layout and in the target source, at the held modifiers.
    static SlashKey slashKeyOf(EventFlags flags, const std::u16string& characters,
                               const std::u16string& targetCharacters);

    // Focus or the pane context moved.
    void lineReset();
    // A mouse button went down: the caret may be anywhere now.
    void clickReset();
    // The program's own slash went by: a command has started.
    void ownSlashSeen();
    // One key-down that nobody captured. `canSwallow` is false for a key that has already gone on, which
    // therefore never starts a command. Calls the question handlers; the caller sends the request.
    Outcome keyDown(std::uint16_t keyCode, EventFlags flags, SlashKey slashKey, bool canSwallow,
                    const SlashHandlers& handlers, const std::string& currentSourceId);

    // Whether the last key-down found slash switching enabled in an active context.
    bool wasActive() const { return wasActive_; }

    bool isAtLineStart() const { return isAtLineStart_; }
    bool activeSlashCommand() const { return activeSlashCommand_; }
    int slashCommandLength() const { return slashCommandLength_; }

private:
    void cancel(Outcome& outcome, const std::string& currentSourceId);

    bool isAtLineStart_ = true;
    bool activeSlashCommand_ = false;
    int slashCommandLength_ = 0;
    bool lastWasSelectAll_ = false;
    bool wasActive_ = false;
    // The source that was current when a restore was last asked for. The restore may then be on its way
    // until the source has changed to one other than the target, and a slash typed in the target meanwhile is
    // the controller's to decide: the restore would otherwise change the layout under the command.
    std::optional<std::string> restoreAskedIn_;
};

} // namespace velto
