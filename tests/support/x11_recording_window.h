#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace velto::test {

// A window of an X client of its own that holds the keyboard focus and logs every key event it gets, as
// the focused application of a test. Also presses keys as the user would. Kept apart from the tests because
// Xlib's macros clash with GoogleTest's names.
class X11RecordingWindow final {
public:
    struct Key {
        bool press = false;
        unsigned keycode = 0;
        // The modifier state the event carries.
        unsigned state = 0;
        // What the key typed, in UTF-8; empty for none.
        std::string text;
        // The name of what the key gives without modifiers in the first group ("comma", "BackSpace").
        std::string keysym;
    };

    X11RecordingWindow();
    ~X11RecordingWindow();
    X11RecordingWindow(const X11RecordingWindow&) = delete;
    X11RecordingWindow& operator=(const X11RecordingWindow&) = delete;

    // Takes the keyboard focus (again).
    void focus();
    // Takes the focus of the named master keyboard ("Second keyboard") too.
    void focusOf(const char* keyboard);
    // Every key event so far, reading those that have arrived.
    const std::vector<Key>& keys();
    void clear();

    // The display's keycode of a keysym name ("Super_R", "k").
    static unsigned keycodeOf(const char* keysymName);
    // The modifier state that windows see in key events now.
    static unsigned modifierState();
    // Whether some client holds the keyboard grabbed.
    static bool keyboardIsGrabbed();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::vector<Key> keys_;
};

// Presses or releases a key by keycode as the user's keyboard would, on a connection of its own.
void setUserKeycodeDown(unsigned keycode, bool down);
// Presses (true) and releases keycodes as the user's keyboard would, in one write.
void setUserKeycodesDown(const std::vector<std::pair<unsigned, bool>>& keys);
// Presses or releases a key by keycode on the named keyboard device ("Second XTEST keyboard").
void setKeycodeDownOn(const char* device, unsigned keycode, bool down);
// Presses or releases a key by keycode through XTest on the connection, as a program posts its own keys.
void postKeycodeOn(_XDisplay* display, unsigned keycode, bool down);
// Presses (true) and releases keycodes through XTest on the connection in one write, as a program posts a chord.
void postKeycodesOn(_XDisplay* display, std::initializer_list<std::pair<unsigned, bool>> keys);
// Whether the named keyboard device has the key (a keycode) down now, as the server has taken its keys so
// far.
bool keycodeIsDownOn(const char* device, unsigned keycode);
// The id of the input device with this name; 0 for none.
unsigned inputDeviceId(const char* name);
// Adds a master pointer and keyboard ("<name> pointer", "<name> keyboard", each with its XTest device), as
// `xinput create-master` does.
void addMasterDevices(const char* name);
// Removes them again.
void removeMasterDevices(const char* name);
// Presses and releases a key by keycode at once, as a quick tap: a busy machine cannot stretch it into a
// hold that the server repeats (after 660 ms) or that counts as no tap.
void tapUserKeycode(unsigned keycode);
// The same for a key by its keysym name ("Super_R", "x").
void tapUserKey(const char* keysymName);
// Presses the named keys in order and releases them in reverse, as the user types a chord ("Control_L",
// "Alt_L", "k").
void pressUserChord(std::initializer_list<const char*> keys);
// Locks the layout group, as a switch of the layout does, and right behind it, in the same write, presses and
// releases the keys (keycode, down) as the user's keyboard would: they reach the server before any client
// can answer the switch.
void lockGroupThenPostUserKeycodes(int group, std::initializer_list<std::pair<unsigned, bool>> keys);
// Presses and releases a mouse button as the user would.
void clickUserButton(unsigned button);
// Leaves what a crashed program could leave behind: a key held down through XTest and a modifier hidden as
// an XKB internal modifier.
void leaveSyntheticKeyDownAndHiddenModifier(unsigned keycode, unsigned hiddenModifier);
// The modifiers XKB holds internal.
unsigned internalModifiers();
// The X server's time now: an event the server makes later has a later time.
unsigned long serverTime();
// Sets the pointer's button mapping again, as a mouse settings tool does: the server tells every client of
// it in a core event, even those that asked for no event at all.
void setPointerMappingAgain();

// Makes the server repeat a held key soon and fast while it lives (after 50 ms, every 20 ms), so that a test
// sees auto-repeats without holding a key for long; the rate before comes back on destruction.
class FastAutoRepeat final {
public:
    FastAutoRepeat();
    ~FastAutoRepeat();
    FastAutoRepeat(const FastAutoRepeat&) = delete;
    FastAutoRepeat& operator=(const FastAutoRepeat&) = delete;

private:
    unsigned delay_ = 0;
    unsigned interval_ = 0;
};

// The X modifier bits, for comparing states.
namespace XModifier {
inline constexpr unsigned shift = 1 << 0;
inline constexpr unsigned lock = 1 << 1;
inline constexpr unsigned control = 1 << 2;
inline constexpr unsigned mod1 = 1 << 3;
inline constexpr unsigned mod4 = 1 << 6;
inline constexpr unsigned mod5 = 1 << 7;
} // namespace XModifier

// Another client that grabs one key at one modifier state, as a desktop's global shortcut does, and counts
// the presses it gets.
class X11ShortcutClient final {
public:
    X11ShortcutClient(unsigned keycode, unsigned modifiers);
    ~X11ShortcutClient();
    X11ShortcutClient(const X11ShortcutClient&) = delete;
    X11ShortcutClient& operator=(const X11ShortcutClient&) = delete;

    int presses();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    int presses_ = 0;
};

} // namespace velto::test
