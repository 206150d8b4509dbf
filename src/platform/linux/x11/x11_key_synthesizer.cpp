#include "platform/linux/x11/x11_key_synthesizer.h"

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/x11_keymap_record.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {
namespace {

// A client translates a key event when it reads it, with the keymap it knows then: an Xlib client (xterm)
// reads the whole keymap anew when it sees a mapping change notice, also one that came after the key; an
// input method's server that gets the key forwarded translates it later still. A keycode that got a new
// character before a window read its last press would make it type the new character in its place. Nothing
// the server says tells when a window has read its keys, and a busy one reads them seconds late; so a keycode
// gets a new character only once the window has shown that it read everything typed before (it asked for
// the data of a paste posted after), and the typing stops where no keycode is free.

// A chord whose key the user still holds (the key that chose the action that posts it) waits this long at
// most for its release, looking this often: the server does not press a key that is already down, and the
// chord would arrive without its key. A key tapped is up well within it; a chord that is worth nothing
// without its key (the copy that reads a selection) waits as long as its caller says.
constexpr std::chrono::milliseconds heldKeyWait{200};
constexpr std::chrono::milliseconds heldKeyLook{5};

struct VirtualKeyMapping {
    quint16 virtualKey;
    KeySym keysym;
};

// The stored key codes that the program sends, as X keysyms.
constexpr VirtualKeyMapping virtualKeys[] = {
    {VirtualKey::c, XK_c},
    {VirtualKey::v, XK_v},
    {VirtualKey::w, XK_w},
    {VirtualKey::deleteBackward, XK_BackSpace},
    // Help sits where a PC keyboard has Insert, which terminals of the X tradition paste with.
    {VirtualKey::help, XK_Insert},
};

struct ModifierMapping {
    KeyModifier modifier;
    KeySym keysym;
};

constexpr ModifierMapping modifierKeys[] = {
    {KeyModifier::control, XK_Control_L},
    {KeyModifier::shift, XK_Shift_L},
    {KeyModifier::alt, XK_Alt_L},
    {KeyModifier::super, XK_Super_L},
};

std::optional<KeySym> keysymForVirtualKey(quint16 key) {
    for (const VirtualKeyMapping& mapping : virtualKeys) {
        if (mapping.virtualKey == key)
            return mapping.keysym;
    }
    return std::nullopt;
}

// The keysym that produces a character: Latin-1 characters have their own, every other character the
// Unicode keysym; line breaks and tabs are typed as the keys that make them. Nothing for other control
// characters, which no keyboard types.
std::optional<KeySym> keysymForCharacter(char32_t character) {
    if (character == U'\n' || character == U'\r')
        return XK_Return;
    if (character == U'\t')
        return XK_Tab;
    if (character < 0x20 || (character >= 0x7f && character < 0xa0))
        return std::nullopt;
    if (character <= 0xff)
        return character;
    return 0x01000000 | character;
}

// The keycode that has the keysym at the lowest level, leaving out the excluded ones; 0 when none has.
KeyCode keycodeFor(const X11CoreKeymap& keymap, KeySym keysym, const std::function<bool(int)>& excluded) {
    for (int level = 0; level < keymap.keysymsPerKeycode(); ++level) {
        for (int keycode = keymap.minKeycode(); keymap.has(keycode); ++keycode) {
            if (keymap.keysymsOf(keycode)[level] == keysym && !excluded(keycode))
                return static_cast<KeyCode>(keycode);
        }
    }
    return 0;
}

bool isKeyDown(Display* display, KeyCode keycode) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    return keys[keycode / 8] & (1 << (keycode % 8));
}

// The modifier keys that are down at this moment.
std::vector<KeyCode> heldModifierKeys(Display* display) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return {};
    const std::unique_ptr<XModifierKeymap, int (*)(XModifierKeymap*)> owner(map, XFreeModifiermap);
    std::vector<KeyCode> held;
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode keycode = map->modifiermap[i];
        if (keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) &&
            std::find(held.begin(), held.end(), keycode) == held.end())
            held.push_back(keycode);
    }
    return held;
}

// The modifiers of the keys held down at this moment (the user's, or the key tap's own), and those that
// the windows are told are not there.
struct HeldModifiers {
    unsigned held = 0;
    unsigned hidden = 0;
};

HeldModifiers heldModifiers(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success || state.base_mods == 0)
        return {};
    const std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> keyboard(
        XkbAllocKeyboard(),
        [](XkbDescPtr keyboard) { XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True); });
    if (!keyboard)
        return {};
    keyboard->device_spec = XkbUseCoreKbd;
    if (XkbGetControls(display, XkbInternalModsMask, keyboard.get()) != Success)
        return {};
    return {state.base_mods, keyboard->ctrls->internal.real_mods};
}

} // namespace

X11KeySynthesizer::X11KeySynthesizer(std::shared_ptr<X11Display> display,
                                     std::shared_ptr<PostedKeyLedger> ledger)
    : display_(std::move(display))
    , ledger_(std::move(ledger)) {
    pause_.setSingleShot(true);
    QObject::connect(&pause_, &QTimer::timeout, &pause_, [this] { runSteps(); });
    if (!display_->isConnected())
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    available_ = XTestQueryExtension(display_->get(), &eventBase, &errorBase, &major, &minor);
    if (!available_)
        return;
    ledger_->addPoster(display_->get());
    record_ = std::make_unique<X11KeymapRecord>(display_->get(), "TYPING");
    const X11CoreKeymap keymap(display_->get());
    keysymsPerKeycode_ = keymap.keysymsPerKeycode();
    const std::vector<unsigned char> unused = unusedKeycodes(display_->get());
    // The last unused keycode makes the event that brings hidden modifiers into force; it types nothing.
    if (unused.size() > keycodesOfTheKeyTap + 2) {
        pokeKeycode_ = unused.back();
        markedKey_ = {unused[keycodesOfTheKeyTap], NoSymbol, 0};
    }
    for (std::size_t i = keycodesOfTheKeyTap + 1; i + 1 < unused.size(); ++i)
        spareKeys_.push_back({unused[i], NoSymbol, 0});
}

X11KeySynthesizer::~X11KeySynthesizer() {
    clearSpareKeys();
    if (available_)
        ledger_->removePoster(display_->get());
}

std::optional<X11KeySynthesizer::ChordKeys> X11KeySynthesizer::chordKeys(const KeyChord& chord) const {
    if (!available_)
        return std::nullopt;
    // Read afresh each time: the keymap changes with the layout, and the typing borrows keycodes from it.
    const X11CoreKeymap keymap(display_->get());
    const auto isSpareKey = [this](int keycode) {
        return keycode == markedKey_.keycode ||
               std::any_of(spareKeys_.begin(), spareKeys_.end(),
                           [keycode](const SpareKey& key) { return key.keycode == keycode; });
    };
    const std::optional<KeySym> keysym = keysymForVirtualKey(chord.key);
    ChordKeys keys;
    keys.keycode = keysym ? keycodeFor(keymap, *keysym, isSpareKey) : 0;
    if (keys.keycode == 0)
        return std::nullopt;
    for (const ModifierMapping& modifier : modifierKeys) {
        if (!chord.modifiers.testFlag(modifier.modifier))
            continue;
        const KeyCode modifierKeycode = keycodeFor(keymap, modifier.keysym, isSpareKey);
        if (modifierKeycode == 0)
            return std::nullopt;
        keys.modifiers.push_back(modifierKeycode);
    }
    return keys;
}

bool X11KeySynthesizer::postChord(const KeyChord& chord) {
    const std::optional<ChordKeys> keys = chordKeys(chord);
    if (!keys)
        return false;
    // A key the user still holds past the wait is most likely held on purpose: the chord goes out anyway.
    auto released = std::make_shared<bool>(false);
    enqueue({waitUntilReleased({keys->keycode}, heldKeyWait, released), [this, keys = *keys] {
        pressChord(keys);
        return std::chrono::milliseconds(0);
    }});
    return true;
}

void X11KeySynthesizer::postChordAfterRelease(const KeyChord& chord, std::optional<quint16> heldKey,
                                              std::chrono::milliseconds releaseWait,
                                              std::function<void(bool posted)> posted) {
    const std::optional<ChordKeys> keys = chordKeys(chord);
    if (!keys) {
        posted(false);
        return;
    }
    std::vector<unsigned char> awaited{keys->keycode};
    if (const std::optional<unsigned> held = heldKey ? keycodeOfVirtualKey(*heldKey) : std::nullopt)
        awaited.push_back(static_cast<unsigned char>(*held));
    auto released = std::make_shared<bool>(false);
    enqueue({waitUntilReleased(std::move(awaited), releaseWait, released),
             [this, keys = *keys, released, posted = std::move(posted)] {
                 if (*released)
                     pressChord(keys);
                 posted(*released);
                 return std::chrono::milliseconds(0);
             }});
}

void X11KeySynthesizer::pressChord(const ChordKeys& keys) {
    Display* display = display_->get();
    // Whatever the user still holds (the keys of the shortcut that started this, say) would turn the chord
    // into another one. They are not pressed again after it: the keys posted here are a device of their own,
    // where a key pressed again would stay down after the user has let go of it on the keyboard, and be
    // added to every key posted later; the keyboard's next key brings back the modifiers the user still
    // holds.
    const std::vector<KeyCode> held = heldModifierKeys(display);
    for (const KeyCode key : held)
        fakeKey(key, false);
    for (const KeyCode key : keys.modifiers)
        fakeKey(key, true);
    fakeKey(keys.keycode, true);
    fakeKey(keys.keycode, false);
    for (auto key = keys.modifiers.rbegin(); key != keys.modifiers.rend(); ++key)
        fakeKey(*key, false);
    sync();
}

X11KeySynthesizer::Step X11KeySynthesizer::waitUntilReleased(std::vector<unsigned char> keycodes,
                                                             std::chrono::milliseconds wait,
                                                             std::shared_ptr<bool> released) {
    return [this, keycodes = std::move(keycodes), wait, released] {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        return lookForRelease(keycodes, deadline, released);
    };
}

std::chrono::milliseconds X11KeySynthesizer::lookForRelease(const std::vector<unsigned char>& keycodes,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            const std::shared_ptr<bool>& released) {
    *released = std::none_of(keycodes.begin(), keycodes.end(),
                             [this](unsigned char keycode) { return isKeyDown(display_->get(), keycode); });
    if (*released || std::chrono::steady_clock::now() >= deadline)
        return std::chrono::milliseconds(0);
    steps_.push_front(
        [this, keycodes, deadline, released] { return lookForRelease(keycodes, deadline, released); });
    return heldKeyLook;
}

qsizetype X11KeySynthesizer::typeText(const QString& text) {
    if (!available_ || spareKeys_.empty())
        return 0;
    // Another agent on the display may have lent one of our spare keycodes since we took them.
    const std::set<unsigned> othersLent = keysOfOtherAgents(display_->get()).lent;
    std::vector<Step> steps;
    qsizetype typed = 0;
    while (typed < text.size()) {
        const bool pair = text.at(typed).isHighSurrogate() && typed + 1 < text.size() &&
                          text.at(typed + 1).isLowSurrogate();
        const char32_t character =
            pair ? QChar::surrogateToUcs4(text.at(typed), text.at(typed + 1)) : text.at(typed).unicode();
        if (const std::optional<KeySym> keysym = keysymForCharacter(character)) {
            SpareKey* key = keyFor(*keysym, othersLent);
            if (!key)
                break;
            steps.push_back(pressStep(*key, *keysym, std::nullopt));
        }
        typed += pair ? 2 : 1;
    }
    if (steps.empty())
        return 0;
    enqueue(std::move(steps));
    return typed;
}

void X11KeySynthesizer::notePostedInputRead(quint64 mark) {
    readUpTo_ = std::max(readUpTo_, std::min(mark, presses_));
}

bool X11KeySynthesizer::postMarkedKey(const MarkedKey& key) {
    const QList<uint> characters = key.characters.toUcs4();
    if (!available_ || markedKey_.keycode == 0 || characters.size() != 1)
        return false;
    const std::optional<KeySym> keysym = keysymForCharacter(characters.front());
    if (!keysym)
        return false;
    PostedKeyLedger::Mark mark{key.key, key.characters.toStdU16String(), key.userData};
    enqueue({pressStep(markedKey_, *keysym, std::move(mark))});
    return true;
}

X11KeySynthesizer::SpareKey* X11KeySynthesizer::keyFor(unsigned long keysym,
                                                      const std::set<unsigned>& othersLent) {
    SpareKey* free = nullptr;
    for (SpareKey& key : spareKeys_) {
        if (othersLent.contains(key.keycode))
            continue;
        if (key.keysym == keysym)
            return &key;
        if (key.lastPress <= readUpTo_ && (!free || key.lastPress < free->lastPress))
            free = &key;
    }
    return free;
}

X11KeySynthesizer::Step X11KeySynthesizer::pressStep(SpareKey& key, unsigned long keysym,
                                                     std::optional<PostedKeyLedger::Mark> mark) {
    key.keysym = keysym;
    key.lastPress = ++presses_;
    return [this, keycode = key.keycode, keysym, mark = std::move(mark)] {
        typeCharacter(keycode, keysym, mark);
        return std::chrono::milliseconds(0);
    };
}

void X11KeySynthesizer::typeCharacter(unsigned char keycode, unsigned long keysym,
                                      const std::optional<PostedKeyLedger::Mark>& mark) {
    // The keycode gets its character here, also again when a keymap loaded since (new layouts) has taken
    // it off.
    if (!holds(keycode, keysym))
        mapSpareKey(keycode, keysym);
    // A character comes out as typed only without modifiers: the chord that started the typing may still
    // be held, and Control or Alt would turn the key into a shortcut that types nothing. A key held on
    // another keyboard cannot be released through XTest, so the held modifiers are hidden from the
    // windows as XKB internal modifiers while the key goes down and up.
    const HeldModifiers modifiers = heldModifiers(display_->get());
    const unsigned unseen = modifiers.held & ~modifiers.hidden;
    if (unseen != 0)
        hideModifiers(modifiers.hidden | unseen);
    fakeKey(keycode, true, mark);
    fakeKey(keycode, false, mark);
    if (unseen != 0)
        hideModifiers(modifiers.hidden);
    sync();
}

void X11KeySynthesizer::hideModifiers(unsigned modifiers) {
    XkbSetServerInternalMods(display_->get(), XkbUseCoreKbd, 0xff, modifiers, 0, 0);
    // XKB applies a change of the internal modifiers from the event after the next one on.
    if (pokeKeycode_ != 0) {
        fakeKey(pokeKeycode_, true);
        fakeKey(pokeKeycode_, false);
    }
}

void X11KeySynthesizer::mapSpareKey(unsigned char keycode, unsigned long keysym) {
    record_->lend(keycode, {keysym});
    std::vector<KeySym> keysyms(static_cast<std::size_t>(keysymsPerKeycode_), keysym);
    XChangeKeyboardMapping(display_->get(), keycode, keysymsPerKeycode_, keysyms.data(), 1);
    sync();
}

bool X11KeySynthesizer::holds(unsigned char keycode, unsigned long keysym) const {
    int keysymsPerKeycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display_->get(), keycode, 1, &keysymsPerKeycode);
    if (!keysyms)
        return false;
    const bool holds = keysymsPerKeycode > 0 && keysyms[0] == keysym;
    XFree(keysyms);
    return holds;
}

void X11KeySynthesizer::clearSpareKeys() {
    if (!record_)
        return;
    record_->giveBackAll();
    sync();
}

void X11KeySynthesizer::fakeKey(unsigned char keycode, bool press,
                                const std::optional<PostedKeyLedger::Mark>& mark) {
    postKey(display_->get(), *ledger_, keycode, press, mark);
}

void X11KeySynthesizer::sync() const {
    XSync(display_->get(), False);
    display_->deliverQueuedEventsLater();
}

void X11KeySynthesizer::enqueue(std::vector<Step> steps) {
    for (Step& step : steps)
        steps_.push_back(std::move(step));
    if (!pause_.isActive())
        runSteps();
}

void X11KeySynthesizer::runSteps() {
    while (!steps_.empty()) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        const std::chrono::milliseconds pause = step();
        if (pause.count() > 0) {
            pause_.start(pause);
            return;
        }
    }
}

} // namespace velto
