/*
 * Plays three parts against one X server: the user at the keyboard and mouse, another program
 * posting keys, and the client that receives them. The recording window and the shortcut client
 * each keep a connection open and empty its event queue only when asked what they got. Most free
 * functions instead open a connection, make their requests, wait for the server with XSync and
 * close it, so they share no state but the server's own. The user's keys all go through
 * postUserKeycodes, which picks the device. Without a display the helpers do nothing or return 0
 * or false.
 */
#include "support/x11_recording_window.h"

#include "platform/linux/x11/x11_keysym_name.h"
#include "support/x11_keyboard_grabber.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace velto::test {

// `display` stays null when no display could be opened, which the methods test before any call.
// The window needs no destroying of its own: the server drops it when the connection closes.
struct X11RecordingWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
};

X11RecordingWindow::X11RecordingWindow()
    : connection_(std::make_unique<Connection>()) {
    Display* display = XOpenDisplay(nullptr);
    connection_->display = display;
    if (!display)
        return;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    connection_->window = window;
    // Selected before the map request: a MapNotify sent before the selection would be lost and the
    // loop below would wait forever.
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    // XSetInputFocus fails with BadMatch on a window that is not viewable, so the focus has to
    // wait for the map. XWindowEvent takes only events of the given mask and leaves others queued.
    for (;;) {
        XEvent event;
        XWindowEvent(display, window, StructureNotifyMask, &event);
        if (event.type == MapNotify)
            break;
    }
    // Xlib reads the keymap when it first looks a key up, and asks for the keymap's changes only after reading
    // it: a change made in between would never be seen. The key tap gives a key of its own the symbols of the
    // key it types in its place right as the key before reaches the window, and that key would look up as
    // nothing. Read now, before any key, with the changes asked for by the time the window is ready.
    int firstKeycode = 0;
    int lastKeycode = 0;
    XDisplayKeycodes(display, &firstKeycode, &lastKeycode);
    XkbKeycodeToKeysym(display, static_cast<KeyCode>(firstKeycode), 0, 0);
    // Last, since its XSync also carries the requests above to the server before the constructor
    // returns.
    focus();
}

X11RecordingWindow::~X11RecordingWindow() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

void X11RecordingWindow::focus() {
    if (!connection_->display)
        return;
    XSetInputFocus(connection_->display, connection_->window, RevertToParent, CurrentTime);
    // Waits until the server has moved the focus, so that keys posted next on another connection
    // already come to this window.
    XSync(connection_->display, False);
}

void X11RecordingWindow::focusOf(const char* keyboard) {
    if (!connection_->display)
        return;
    XISetFocus(connection_->display, static_cast<int>(inputDeviceId(keyboard)), connection_->window, CurrentTime);
    XSync(connection_->display, False);
}

// Never blocks: it takes what has arrived, so a test that waits for a key calls it repeatedly.
// Keys gather in `keys_` until clear(), and the returned reference shows later additions too.
const std::vector<X11RecordingWindow::Key>& X11RecordingWindow::keys() {
    Display* display = connection_->display;
    while (display && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // StructureNotifyMask brings events of the window itself as well, such as ConfigureNotify;
        // they are read off the queue and dropped.
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        char text[16] = {};
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
        // The text follows the event's modifiers while the name is looked up at group 0, level 0:
        // Shift with the key of "a" records the text "A" and the keysym "a". A modifier key alone
        // gives length 0 and so an empty text.
        keys_.push_back({event.type == KeyPress, event.xkey.keycode, event.xkey.state, std::string(text, length),
                         keysymName(XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0))});
    }
    return keys_;
}

void X11RecordingWindow::clear() {
    // Empties the queue first; keys that had arrived unread would otherwise turn up in the next
    // keys().
    keys();
    keys_.clear();
}

// Returns 0, which is never a valid keycode (they start at 8), when no key has the keysym. The
// fresh connection reads the keymap as it is at the call.
unsigned X11RecordingWindow::keycodeOf(const char* keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const unsigned keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XCloseDisplay(display);
    return keycode;
}

unsigned X11RecordingWindow::modifierState() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &x, &y, &mask);
    XCloseDisplay(display);
    // The low eight bits are the modifiers; above them lie the mouse buttons and the layout group.
    // Shift with the left button down reads 0x101 and becomes 0x01.
    return mask & 0xff;
}

// Finds out by trying: AlreadyGrabbed is the status of a grab refused because another client holds
// the keyboard. Any other status counts as not grabbed.
bool X11RecordingWindow::keyboardIsGrabbed() {
    return X11KeyboardGrabber::tryGrab() == AlreadyGrabbed;
}

namespace {

// Posts the presses (true) and releases of keycodes on one connection, flushed together, so the server
// takes them one right after the other.
// Xvfb's own keyboard device takes the user's keys, as a real keyboard's would, apart from the XTest device
// through which the program posts its keys.
constexpr const char* userKeyboard = "Xvfb keyboard";

// `group`, where given, is locked first in the same write.
void postUserKeycodes(const std::vector<std::pair<unsigned, bool>>& keys, const char* device = userKeyboard,
                      std::optional<int> group = std::nullopt) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Stays null when no device has the name; the keys then go through the core XTest call below.
    XDevice* keyboard = nullptr;
    int count = 0;
    if (XDeviceInfo* devices = XListInputDevices(display, &count)) {
        for (int i = 0; i < count && !keyboard; ++i) {
            if (devices[i].name && std::strcmp(devices[i].name, device) == 0)
                keyboard = XOpenDevice(display, devices[i].id);
        }
        XFreeDeviceList(devices);
    }
    // On the same connection ahead of the keys, so the server has switched the group before it
    // takes the first of them.
    if (group)
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(*group));
    for (const auto& [keycode, down] : keys) {
        if (keyboard)
            XTestFakeDeviceKeyEvent(display, keyboard, keycode, down ? True : False, nullptr, 0, CurrentTime);
        else
            XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    }
    if (keyboard)
        XCloseDevice(display, keyboard);
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace

void setUserKeycodeDown(unsigned keycode, bool down) {
    postUserKeycodes({{keycode, down}});
}

void setUserKeycodesDown(const std::vector<std::pair<unsigned, bool>>& keys) {
    postUserKeycodes(keys);
}

void setKeycodeDownOn(const char* device, unsigned keycode, bool down) {
    postUserKeycodes({{keycode, down}}, device);
}

void postKeycodeOn(Display* display, unsigned keycode, bool down) {
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
}

void postKeycodesOn(Display* display, std::initializer_list<std::pair<unsigned, bool>> keys) {
    for (const auto& [keycode, down] : keys)
        XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
}

void lockGroupThenPostUserKeycodes(int group, std::initializer_list<std::pair<unsigned, bool>> keys) {
    postUserKeycodes(keys, userKeyboard, group);
}

bool keycodeIsDownOn(const char* device, unsigned keycode) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const unsigned id = inputDeviceId(device);
    bool down = false;
    // An unknown name has id 0 and is not opened, so the answer is false.
    if (XDevice* keyboard = id != 0 ? XOpenDevice(display, id) : nullptr) {
        if (XDeviceState* state = XQueryDeviceState(display, keyboard)) {
            // The state is a packed run of records of different sizes, one per input class. Each
            // starts with its class and its length in bytes, so the walk steps by `length` and not
            // by array index.
            const auto* any = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (any->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<const XKeyState*>(any);
                    // One bit per keycode, eight to a byte: keycode 38 is bit 6 of byte 4. The
                    // array has 32 bytes, so the keycode must be below 256.
                    down = (keys->keys[keycode / 8] & (1 << (keycode % 8))) != 0;
                }
                any = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(any) + any->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display, keyboard);
    }
    XCloseDisplay(display);
    return down;
}

// Looks through master and slave devices alike and takes the first with exactly this name. 0 can
// stand for none because XInput 2 reserves it for XIAllDevices.
unsigned inputDeviceId(const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    unsigned id = 0;
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count && id == 0; ++i) {
            if (devices[i].name && std::strcmp(devices[i].name, name) == 0)
                id = static_cast<unsigned>(devices[i].deviceid);
        }
        XIFreeDeviceInfo(devices);
    }
    XCloseDisplay(display);
    return id;
}

void addMasterDevices(const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XIAddMasterInfo add{};
    add.type = XIAddMaster;
    add.name = const_cast<char*>(name);
    // Makes the new pair send core events too, so that clients that know nothing of XInput 2 get
    // its keys.
    add.send_core = True;
    add.enable = True;
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display, False);
    XCloseDisplay(display);
}

void removeMasterDevices(const char* name) {
    // Naming the keyboard is enough: the server removes a master pointer and keyboard as a pair,
    // whichever of the two is given. For "Second" the name looked up is "Second keyboard".
    const unsigned keyboard = inputDeviceId((std::string(name) + " keyboard").c_str());
    Display* display = XOpenDisplay(nullptr);
    if (!display || keyboard == 0) {
        if (display)
            XCloseDisplay(display);
        return;
    }
    XIRemoveMasterInfo remove{};
    remove.type = XIRemoveMaster;
    remove.deviceid = static_cast<int>(keyboard);
    // Slave devices attached to the pair are left floating, attached to no master, instead of
    // being moved to another one.
    remove.return_mode = XIFloating;
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    XSync(display, False);
    XCloseDisplay(display);
}

void tapUserKeycode(unsigned keycode) {
    postUserKeycodes({{keycode, true}, {keycode, false}});
}

void tapUserKey(const char* keysymName) {
    tapUserKeycode(X11RecordingWindow::keycodeOf(keysymName));
}

// Unlike in a tap, each step has a connection of its own, so time passes between them; the XSync
// ending each step keeps the order. Control_L and k give: Control_L down, k down, k up, Control_L
// up.
void pressUserChord(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), true);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        setUserKeycodeDown(X11RecordingWindow::keycodeOf(*key), false);
}

void clickUserButton(unsigned button) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void leaveSyntheticKeyDownAndHiddenModifier(unsigned keycode, unsigned hiddenModifier) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // No release follows, and closing the connection brings none: the server keeps the key down
    // until someone releases it.
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    // The mask 0xff covers all eight real modifiers, so the internal set becomes exactly
    // `hiddenModifier`: given 0x40, Mod4 is internal and the others are not. The zeros leave the
    // virtual modifiers alone.
    XkbSetServerInternalMods(display, XkbUseCoreKbd, 0xff, hiddenModifier, 0, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

unsigned internalModifiers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    XkbDescPtr xkb = XkbGetKeyboard(display, XkbControlsMask, XkbUseCoreKbd);
    unsigned internal = 0;
    if (xkb && xkb->ctrls)
        internal = xkb->ctrls->internal.real_mods;
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    XCloseDisplay(display);
    return internal;
}

unsigned long serverTime() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    // A change of a property of a window of its own reports the time the server made it.
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(display, window, PropertyChangeMask);
    // Writing no data still counts as a change and is announced.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    // XNextEvent sends the buffered requests and blocks until the event comes. The event is a
    // copy, so its time, in milliseconds, can be read after the connection is closed.
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    XCloseDisplay(display);
    return event.xproperty.time;
}

void setPointerMappingAgain() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Button numbers fit in a byte, so 256 entries hold any mapping. It must be set with the same
    // number of buttons as the server reported, or the request fails with BadValue.
    unsigned char map[256];
    const int buttons = XGetPointerMapping(display, map, sizeof map);
    XSetPointerMapping(display, map, buttons);
    XSync(display, False);
    XCloseDisplay(display);
}

namespace {

void setAutoRepeatRate(unsigned delay, unsigned interval) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace

// Reads the old rate before setting the fast one. An object created while another lives takes 50
// and 20 for the old rate, so nested ones must end in reverse order.
FastAutoRepeat::FastAutoRepeat() {
    if (Display* display = XOpenDisplay(nullptr)) {
        XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay_, &interval_);
        XCloseDisplay(display);
    }
    setAutoRepeatRate(50, 20);
}

FastAutoRepeat::~FastAutoRepeat() {
    // A delay of 0 means that no old rate was read, so there is none to put back.
    if (delay_ > 0)
        setAutoRepeatRate(delay_, interval_);
}

struct X11ShortcutClient::Connection {
    Display* display = nullptr;
};

X11ShortcutClient::X11ShortcutClient(unsigned keycode, unsigned modifiers)
    : connection_(std::make_unique<Connection>()) {
    Display* display = XOpenDisplay(nullptr);
    connection_->display = display;
    if (!display)
        return;
    // A grabbed key comes to this client without XSelectInput. The modifiers must match exactly: a
    // grab at 0x40 (Mod4) does not fire at 0x42, with Caps Lock on. The asynchronous modes keep
    // keyboard and pointer from freezing while the key is held.
    XGrabKey(display, static_cast<int>(keycode), modifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
}

// Closing the connection also releases the grab.
X11ShortcutClient::~X11ShortcutClient() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

// The total since creation. Auto-repeats count as presses, and so do other keys pressed while the
// grabbed one is held, since the active grab sends them here too.
int X11ShortcutClient::presses() {
    Display* display = connection_->display;
    while (display && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress)
            ++presses_;
    }
    return presses_;
}

} // namespace velto::test
