#include "platform/linux/x11/x11_passive_key_grabs.h"

#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/x11_keysym_name.h"

#include <QLoggingCategory>
#include <QStringList>

// After Qt's headers, as Xlib's macros clash with their names.
#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcTap, "velto.platform.keytap")

} // namespace

void X11PassiveKeyGrabs::forget() {
    grabs_.clear();
    keyboards_.clear();
    refused_.clear();
}

void X11PassiveKeyGrabs::update(const std::set<KeyChord>& desired, const std::set<unsigned>& masterKeyboards,
                                unsigned coreKeyboard) {
    if (desired == grabs_ && keyboards_ == masterKeyboards)
        return;
    Display* display = control_.get();
    const Window root = DefaultRootWindow(display);
    // The chords of each key, as XInput 2 takes them in one request.
    const auto chordsByKey = [](const std::set<KeyChord>& grabs) {
        std::map<unsigned, std::vector<XIGrabModifiers>> chords;
        for (const KeyChord& grab : grabs)
            chords[grab.keycode].push_back({static_cast<int>(grab.modifiers), 0});
        return chords;
    };
    std::set<KeyChord> dropped;
    std::set_difference(grabs_.begin(), grabs_.end(), desired.begin(), desired.end(),
                        std::inserter(dropped, dropped.end()));
    std::set<KeyChord> added;
    std::set_difference(desired.begin(), desired.end(), grabs_.begin(), grabs_.end(),
                        std::inserter(added, added.end()));
    for (const KeyChord& grab : dropped) {
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers, root);
        refused_.erase(grab);
    }
    for (const unsigned keyboard : keyboards_) {
        if (!masterKeyboards.contains(keyboard))
            continue;
        for (auto& [keycode, chords] : chordsByKey(dropped)) {
            XIUngrabKeycode(display, static_cast<int>(keyboard), static_cast<int>(keycode), root,
                            static_cast<int>(chords.size()), chords.data());
        }
    }
    // Through XInput 2, not the core protocol: the server gives a key that a core passive grab let go of the
    // modifiers the grab matched in place of its state, which drops the layout group, so that the window
    // would read the key in the first layout. Each master keyboard on its own, as the server takes the grab's
    // modes for the keyboard's only when the grab names a keyboard.
    std::set<KeyChord> refused;
    const auto grabKey = [&](unsigned keyboard, unsigned keycode, std::vector<XIGrabModifiers> chords) {
        std::erase_if(chords, [&](const XIGrabModifiers& chord) {
            return refused_.contains({keycode, static_cast<unsigned>(chord.modifiers)});
        });
        if (chords.empty())
            return;
        KeyEventsMaskBits bits;
        XIEventMask keys = keyEventsMask(static_cast<int>(keyboard), bits);
        const int failed = XIGrabKeycode(display, static_cast<int>(keyboard), static_cast<int>(keycode), root,
                                         XIGrabModeSync, XIGrabModeAsync, False, &keys,
                                         static_cast<int>(chords.size()), chords.data());
        for (int i = 0; i < failed; ++i)
            refused.insert({keycode, static_cast<unsigned>(chords[static_cast<std::size_t>(i)].modifiers)});
    };
    // Each chord is held through the core protocol too, which the server refuses where another client holds
    // it so: a grab through XInput 2 would go ahead of that client's, which the server does not weigh against
    // it, and is let go of again. The server checks the grabs on a window newest first: the tap's own grab
    // through XInput 2 on the core keyboard, made right after, goes ahead of its core one, in the same write,
    // whose requests the server handles in one go. A core grab that took a key in between would keep the
    // grab of the whole keyboard that the key's verdict may ask for from taking over.
    const bool coreKeyboardIsMaster = masterKeyboards.contains(coreKeyboard);
    std::map<unsigned long, KeyChord> sent;
    for (auto& [keycode, chords] : chordsByKey(added)) {
        for (const XIGrabModifiers& chord : chords) {
            const KeyChord grab{keycode, static_cast<unsigned>(chord.modifiers)};
            sent.emplace(NextRequest(display), grab);
            XGrabKey(display, static_cast<int>(keycode), grab.modifiers, root, False, GrabModeAsync,
                     GrabModeSync);
        }
        if (coreKeyboardIsMaster)
            grabKey(coreKeyboard, keycode, chords);
    }
    for (const unsigned keyboard : masterKeyboards) {
        std::set<KeyChord> grabs = keyboards_.contains(keyboard) ? added : desired;
        if (keyboard == coreKeyboard)
            std::erase_if(grabs, [&](const KeyChord& grab) { return added.contains(grab); });
        for (auto& [keycode, chords] : chordsByKey(grabs))
            grabKey(keyboard, keycode, chords);
    }
    std::set<KeyChord> heldByAnother;
    if (!sent.empty()) {
        for (const unsigned long serial : control_.failedRequestsFrom(sent.begin()->first)) {
            if (const auto found = sent.find(serial); found != sent.end())
                heldByAnother.insert(found->second);
        }
    }
    for (const unsigned keyboard : masterKeyboards) {
        for (auto& [keycode, chords] : chordsByKey(heldByAnother)) {
            XIUngrabKeycode(display, static_cast<int>(keyboard), static_cast<int>(keycode), root,
                            static_cast<int>(chords.size()), chords.data());
        }
    }
    refused.insert(heldByAnother.begin(), heldByAnother.end());
    grabs_ = std::move(desired);
    keyboards_ = masterKeyboards;
    noteRefused(refused);
}

void X11PassiveKeyGrabs::noteRefused(const std::set<KeyChord>& refused) {
    // A refused grab stays among the grabs asked for, so it is not asked for again at every event; it is
    // asked for anew once it has left them.
    std::map<unsigned, std::vector<unsigned>> newlyRefused;
    for (const KeyChord& grab : refused) {
        refused_.insert(grab);
        const unsigned chord = grab.modifiers & ~map_.lockMasks();
        if (reported_.insert({grab.keycode, chord}).second)
            newlyRefused[grab.keycode].push_back(chord);
    }
    for (const auto& [keycode, chords] : newlyRefused) {
        QStringList names;
        for (const unsigned chord : chords)
            names << chordName(chord, keycode);
        qCInfo(lcTap).noquote() << "Another client holds" << names.join(QStringLiteral(", "))
                                << "; the key tap cannot hold back that key with those modifiers";
    }
}

QString X11PassiveKeyGrabs::chordName(unsigned modifiers, unsigned keycode) const {
    QStringList parts;
    const std::pair<unsigned, const char*> names[] = {
        {ControlMask, "Control"}, {Mod1Mask, "Alt"}, {ShiftMask, "Shift"}, {map_.commandMask(), "Super"}};
    for (const auto& [mask, name] : names) {
        if (modifiers & mask)
            parts << QString::fromLatin1(name);
    }
    const std::string key = keysymName(map_.keysym(keycode, 0, 0));
    parts << (key.empty() ? QStringLiteral("keycode %1").arg(keycode) : QString::fromStdString(key));
    return parts.join(u'+');
}

} // namespace velto
