#include "velto/keys/slash_tracker.h"

#include "platform/virtual_keys.h"

#include <algorithm>

namespace velto {
namespace {

// Deleting a word takes at most this many characters of the command with it.
constexpr int wordDeleteLength = 6;

bool isArrowKey(std::uint16_t keyCode) {
    return keyCode >= VirtualKey::leftArrow && keyCode <= VirtualKey::upArrow;
}

// Keys that leave the line or clear it: the caret is at a line start afterwards.
bool endsLine(std::uint16_t keyCode, EventFlags flags) {
    // Control with A, C, U or L; Command with D, E, T, ] or [.
    constexpr std::uint16_t controlKeys[] = {0, 8, 32, 37};
    constexpr std::uint16_t commandKeys[] = {2, 14, 17, 30, 33};
    if (keyCode == VirtualKey::escape || keyCode == VirtualKey::home)
        return true;
    if ((flags & EventFlag::control) && std::ranges::find(controlKeys, keyCode) != std::end(controlKeys))
        return true;
    return (flags & EventFlag::command) && std::ranges::find(commandKeys, keyCode) != std::end(commandKeys);
}

} // namespace

SlashTracker::SlashKey SlashTracker::slashKeyOf(EventFlags flags, const std::u16string& characters,
                                                const std::u16string& targetCharacters) {
    // Control, Option or Command make a shortcut of any key, whatever it types.
    if (flags & (EventFlag::control | EventFlag::option | EventFlag::command))
        return SlashKey::none;
    if (characters == u"/")
        return SlashKey::inCurrentLayout;
    return targetCharacters == u"/" ? SlashKey::inTargetOnly : SlashKey::none;
}

void SlashTracker::lineReset() {
    clickReset();
    lastWasSelectAll_ = false;
}

void SlashTracker::clickReset() {
    isAtLineStart_ = true;
    activeSlashCommand_ = false;
    slashCommandLength_ = 0;
}

void SlashTracker::ownSlashSeen() {
    activeSlashCommand_ = true;
    slashCommandLength_ = 1;
}

void SlashTracker::cancel(Outcome& outcome, const std::string& currentSourceId) {
    clickReset();
    outcome.request = Outcome::Request::cancel;
    restoreAskedIn_ = currentSourceId;
}

SlashTracker::Outcome SlashTracker::keyDown(std::uint16_t keyCode, EventFlags flags, SlashKey slashKey,
                                            bool canSwallow, const SlashHandlers& handlers,
                                            const std::string& currentSourceId) {
    Outcome outcome;
    wasActive_ = false;
    if (!handlers.isSlashSwitchEnabled())
        return outcome;
    // A source that a slash switched is still waiting for its restore.
    const bool tracking = activeSlashCommand_ || handlers.hasPendingRestore();
    if (!handlers.isContextActive()) {
        activeSlashCommand_ = false;
        slashCommandLength_ = 0;
        lastWasSelectAll_ = false;
        return outcome;
    }
    wasActive_ = true;
    // The restore has come once the source has left the target: a switch to the target that lands after the
    // restore was asked for (a command cancelled before its own switch came) leaves the restore on its way.
    if (restoreAskedIn_ && *restoreAskedIn_ != currentSourceId && currentSourceId != handlers.targetInputSource())
        restoreAskedIn_.reset();
    const bool plain = (flags & EventFlag::modifiers) == 0;
    const bool command = flags & EventFlag::command;

    // Any other key goes on as what it types: the key that types a slash in the target source types its own
    // character where no command can start.
    const bool startsCommand =
        slashKey == SlashKey::inCurrentLayout || (slashKey == SlashKey::inTargetOnly && isAtLineStart_);
    if (startsCommand) {
        if (handlers.onlyAtLineStart() && !isAtLineStart_)
            return outcome;
        // In the target already, the slash needs no switch, unless a restore may be about to leave the target.
        if (!canSwallow || (currentSourceId == handlers.targetInputSource() && !restoreAskedIn_))
            return outcome;
        restoreAskedIn_.reset();
        activeSlashCommand_ = true;
        slashCommandLength_ = 1;
        lastWasSelectAll_ = false;
        outcome.swallow = true;
        outcome.request = Outcome::Request::slash;
        return outcome;
    }

    if ((keyCode == VirtualKey::returnKey || keyCode == VirtualKey::keypadEnter) && plain) {
        isAtLineStart_ = true;
        lastWasSelectAll_ = false;
        if (tracking) {
            activeSlashCommand_ = false;
            slashCommandLength_ = 0;
            if (handlers.restoreOnEnter()) {
                outcome.request = Outcome::Request::enter;
                restoreAskedIn_ = currentSourceId;
            }
        }
        return outcome;
    }

    if (keyCode == VirtualKey::deleteBackward) {
        if (!tracking) {
            if (command || lastWasSelectAll_)
                isAtLineStart_ = true;
        } else if (command || lastWasSelectAll_) {
            lastWasSelectAll_ = false;
            cancel(outcome, currentSourceId);
        } else if (flags & EventFlag::option) {
            const int remaining = slashCommandLength_ - wordDeleteLength;
            slashCommandLength_ = std::max(remaining, 0);
            if (remaining <= 0)
                cancel(outcome, currentSourceId);
        } else if (!(flags & EventFlag::control)) {
            if (--slashCommandLength_ <= 0)
                cancel(outcome, currentSourceId);
        }
        return outcome;
    }

    if (endsLine(keyCode, flags)) {
        isAtLineStart_ = true;
        lastWasSelectAll_ = false;
        if (tracking)
            cancel(outcome, currentSourceId);
        return outcome;
    }

    lastWasSelectAll_ = command && keyCode == VirtualKey::a;
    if (activeSlashCommand_ && plain && !isArrowKey(keyCode))
        ++slashCommandLength_;
    if (isAtLineStart_ && plain && keyCode != VirtualKey::tab && keyCode != VirtualKey::space)
        isAtLineStart_ = false;
    return outcome;
}

} // namespace velto
