/*
 * Reads the X server's keymap, changes one key of it and counts the server's notices of such
 * changes. Text goes in and out through the xkbcomp program, while details such as raw actions and
 * key repeat are read through Xkb on connections that last for one call. The counter instead keeps
 * its connection, since notices reach only the client that selected them: the constructor selects,
 * counts drains the queue into running totals, and countsOnceQuiet repeats that until they settle.
 */
#include "support/x11_keymap.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <cstdio>
#include <memory>

namespace velto::test {
namespace {

constexpr int toolMs = 30000;

// Has xkbcomp write the display's keymap to standard output. A program that cannot start or does
// not finish in time gives an empty text.
std::string xkbcompText() {
    QProcess xkbcomp;
    xkbcomp.start(QStringLiteral("xkbcomp"),
                  {QStringLiteral("-xkb"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-")});
    if (!xkbcomp.waitForFinished(toolMs))
        return {};
    return xkbcomp.readAllStandardOutput().toStdString();
}

} // namespace

// Appends a line per keycode with its explicit bits and action bytes to xkbcomp's text, so two
// results can be compared as plain strings. If no connection opens, the xkbcomp part is returned
// alone.
std::string keymapText() {
    std::string text = xkbcompText();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return text;
    XkbDescPtr xkb = XkbGetMap(display, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
    if (xkb && xkb->map && xkb->server) {
        for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
            text += "key " + std::to_string(keycode) + " explicit " +
                    std::to_string(static_cast<unsigned>(xkb->server->c_explicit[keycode])) + " actions";
            if (XkbKeyHasActions(xkb, keycode)) {
                const XkbAction* actions = XkbKeyActionsPtr(xkb, keycode);
                for (int i = 0; i < XkbKeyNumActions(xkb, keycode); ++i) {
                    const auto* bytes = reinterpret_cast<const unsigned char*>(&actions[i]);
                    // Two digits a byte, and each terminator is overwritten by the next byte's
                    // digits. For an action of 8 bytes the buffer holds 25 characters: the last
                    // byte goes to offset 14 and its terminator to 16.
                    char hex[3 * sizeof(XkbAction) + 1] = {};
                    for (std::size_t b = 0; b < sizeof(XkbAction); ++b)
                        std::snprintf(hex + 2 * b, 3, "%02x", bytes[b]);
                    text += std::string(" ") + hex;
                }
            }
            text += '\n';
        }
    }
    // True frees the whole description, whatever the mask of parts says.
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    XCloseDisplay(display);
    return text;
}

bool coreKeyboardRepeats(unsigned keycode) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool repeats = false;
    if (XkbDescPtr xkb = XkbAllocKeyboard()) {
        // XkbGetControls takes the device to ask about from the description, so it is set first.
        xkb->device_spec = XkbUseCoreKbd;
        if (XkbGetControls(display, XkbAllControlsMask, xkb) == Success && xkb->ctrls)
            repeats = (xkb->ctrls->enabled_ctrls & XkbRepeatKeysMask) &&
                      (xkb->ctrls->per_key_repeat[keycode / 8] & (1u << (keycode % 8)));
        XkbFreeKeyboard(xkb, 0, True);
    }
    XCloseDisplay(display);
    return repeats;
}

// Returns the real modifier mask that all of the key's actions agree on, or 0 when there is no
// such single answer. Two actions that both set Mod4 give 64; one with Mod4 and one with Mod1 give
// 0.
unsigned modifiersSetByKey(const char* keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const unsigned keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    unsigned modifiers = 0;
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
    if (keycode != 0 && xkb && xkb->server && XkbKeyHasActions(xkb, keycode)) {
        const XkbAction* actions = XkbKeyActionsPtr(xkb, keycode);
        for (int i = 0; i < XkbKeyNumActions(xkb, keycode); ++i) {
            const XkbModAction& action = actions[i].mods;
            // With XkbSA_UseModMapMods the modifiers come from the modifier map and not from the
            // action, so such an action does not count as the key's own.
            const bool own = action.type == XkbSA_SetMods && !(action.flags & XkbSA_UseModMapMods);
            if (!own || (i > 0 && action.real_mods != modifiers)) {
                modifiers = 0;
                break;
            }
            modifiers = action.real_mods;
        }
    }
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    XCloseDisplay(display);
    return modifiers;
}

// Downloads the keymap as text, swaps the right Super key's definition and uploads the result. It
// returns false without uploading when the text has no such definition, which includes an empty
// text after a failed download.
bool giveRightSuperAnExplicitAction() {
    QString keymap = QString::fromStdString(xkbcompText());
    const QRegularExpression rightSuper(QStringLiteral(R"(key <RWIN> \{[^}]*\};)"));
    if (!keymap.contains(rightSuper))
        return false;
    // An action written out in the keymap is marked explicit, so the server keeps it and does not
    // derive one from the key's symbol. Where Super_R resolves to this key, modifiersSetByKey then
    // gives 32, the mask of Mod3.
    keymap.replace(
        rightSuper,
        QStringLiteral(
            "key <RWIN> { symbols[Group1]= [ Super_R ], actions[Group1]= [ SetMods(modifiers=Mod3) ] };"));
    QProcess xkbcomp;
    xkbcomp.start(QStringLiteral("xkbcomp"), {QStringLiteral("-"), qEnvironmentVariable("DISPLAY")});
    xkbcomp.write(keymap.toUtf8());
    // xkbcomp reads its input to the end, so it would wait until the timeout if the channel stayed
    // open.
    xkbcomp.closeWriteChannel();
    return xkbcomp.waitForFinished(toolMs) && xkbcomp.exitStatus() == QProcess::NormalExit &&
           xkbcomp.exitCode() == 0;
}

struct KeymapChangeCounter::Connection {
    Display* display = nullptr;
    // Xkb's events share this one event type and are told apart by their xkb_type.
    int xkbEventBase = 0;
    int coreKeyboard = -1;
    // A keyboard device of the core keyboard's: the server announces each change of the core keyboard's
    // keymap once for it, and for the core keyboard itself once or twice.
    int deviceKeyboard = -1;
};

KeymapChangeCounter::KeymapChangeCounter()
    : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
    if (!connection_->display)
        return;
    int opcode = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    XkbQueryExtension(connection_->display, &opcode, &connection_->xkbEventBase, &errorBase, &major, &minor);
    XkbSelectEvents(connection_->display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    int count = 0;
    // The ids stay at -1 where no such device is listed, and then no notice matches them. Of
    // several extension keyboards the first is kept.
    if (XDeviceInfo* devices = XListInputDevices(connection_->display, &count)) {
        for (int i = 0; i < count; ++i) {
            if (devices[i].use == IsXKeyboard)
                connection_->coreKeyboard = static_cast<int>(devices[i].id);
            else if (devices[i].use == IsXExtensionKeyboard && connection_->deviceKeyboard < 0)
                connection_->deviceKeyboard = static_cast<int>(devices[i].id);
        }
        XFreeDeviceList(devices);
    }
    // Once this returns the server has the selection in place, so a change made right after
    // construction is counted.
    XSync(connection_->display, False);
}

KeymapChangeCounter::~KeymapChangeCounter() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

// Returns once two readings quietMs apart are equal, so it waits at least once. If parts reads 0,
// 2, 2, it returns after the second wait.
KeymapChangeCounter::Counts KeymapChangeCounter::countsOnceQuiet(int quietMs) {
    // Changes that never stop are counted up to then.
    const QDeadlineTimer endless(30000);
    Counts last = counts();
    for (;;) {
        QTest::qWait(quietMs);
        const Counts now = counts();
        if ((now.parts == last.parts && now.wholes == last.wholes) || endless.hasExpired())
            return now;
        last = now;
    }
}

KeymapChangeCounter::Counts KeymapChangeCounter::counts() {
    Display* display = connection_->display;
    if (!display)
        return counts_;
    // The round trip brings in notices the server sent before answering, so a change it has
    // already handled is not missed.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != connection_->xkbEventBase)
            continue;
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        const int device = static_cast<int>(xkb.any.device);
        // Map notices are taken from the one device keyboard, because those for the core keyboard
        // may come twice for a single change. New-keyboard notices are taken from the core
        // keyboard.
        if (xkb.any.xkb_type == XkbMapNotify && device == connection_->deviceKeyboard)
            ++counts_.parts;
        else if (xkb.any.xkb_type == XkbNewKeyboardNotify && device == connection_->coreKeyboard)
            ++counts_.wholes;
    }
    return counts_;
}

} // namespace velto::test
