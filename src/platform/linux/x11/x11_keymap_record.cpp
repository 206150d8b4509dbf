#include "platform/linux/x11/x11_keymap_record.h"

#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/x11/x11_keyboard_map.h"

#include <QCryptographicHash>
#include <QList>
#include <QLoggingCategory>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcKeymap, "velto.platform.keymap", QtInfoMsg)

constexpr char prefix[] = "_VELTO_KEYMAP_";
// More than any record holds: every keycode lent and both remappable keys changed.
constexpr long longestRecord = 64 * 1024;

// The agent's name in record names: the same for every run that can hold the single-instance lock.
QByteArray agentName() {
    const std::string directory = RuntimeDirectory::path();
    return QCryptographicHash::hash(QByteArray::fromStdString(directory), QCryptographicHash::Sha256)
        .toHex()
        .left(16)
        .toUpper();
}

QByteArray agentPrefix() {
    return QByteArray(prefix) + agentName() + '_';
}

bool hasKey(const XkbMapOwner& xkb, unsigned keycode) {
    return xkb && xkb->map && keycode >= xkb->min_key_code && keycode <= xkb->max_key_code;
}

QByteArray keysymList(const std::set<unsigned long>& keysyms) {
    if (keysyms.empty())
        return "-";
    QList<QByteArray> items;
    for (const unsigned long keysym : keysyms)
        items << QByteArray::number(static_cast<qulonglong>(keysym), 16);
    return items.join(',');
}

std::optional<std::set<unsigned long>> parseKeysyms(const QByteArray& text) {
    std::set<unsigned long> keysyms;
    if (text == "-")
        return keysyms;
    for (const QByteArray& item : text.split(',')) {
        bool ok = false;
        const qulonglong keysym = item.toULongLong(&ok, 16);
        if (!ok || keysym == 0 || keysym > 0x1fffffff)
            return std::nullopt;
        keysyms.insert(static_cast<unsigned long>(keysym));
    }
    return keysyms;
}

std::optional<unsigned> parseKeycode(const QByteArray& text) {
    bool ok = false;
    const unsigned keycode = text.toUInt(&ok);
    if (!ok || keycode < 8 || keycode > 255)
        return std::nullopt;
    return keycode;
}

struct Parsed {
    std::map<unsigned, X11KeymapRecord::LentKey> lent;
    std::map<unsigned, X11KeymapRecord::ActionChange> actions;
    // Keycode → the master keyboard whose repeat of it a run of an earlier release turned off.
    std::map<unsigned, unsigned> repeatsOff;
};

// A record as another program could have left it: every line is checked, and one that is not understood
// is left out.
Parsed parse(const QByteArray& text) {
    Parsed parsed;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4)
            continue;
        const std::optional<unsigned> keycode = parseKeycode(fields[1]);
        if (!keycode)
            continue;
        if (fields[0] == "lend") {
            const auto keysyms = parseKeysyms(fields[2]);
            const auto before = parseKeysyms(fields[3]);
            if (keysyms && before)
                parsed.lent[*keycode] = {*keysyms, *before};
        } else if (fields[0] == "actions") {
            bool ok = false;
            const unsigned modifiers = fields[2].toUInt(&ok, 16);
            const QByteArray bytes = fields[3] == "-" ? QByteArray() : QByteArray::fromHex(fields[3]);
            const auto size = static_cast<qsizetype>(sizeof(X11KeymapRecord::Action));
            if (!ok || modifiers > 0xff || bytes.size() % size != 0 || bytes.size() > 64 * size)
                continue;
            X11KeymapRecord::ActionChange change{{}, modifiers};
            for (qsizetype at = 0; at < bytes.size(); at += size) {
                X11KeymapRecord::Action action{};
                std::memcpy(action.data(), bytes.constData() + at, action.size());
                change.own.push_back(action);
            }
            parsed.actions[*keycode] = std::move(change);
        } else if (fields[0] == "repeat" && fields[3] == "off") {
            bool ok = false;
            const unsigned keyboard = fields[2].toUInt(&ok);
            if (ok && keyboard < 256)
                parsed.repeatsOff[*keycode] = keyboard;
        }
    }
    return parsed;
}

QByteArray serialize(const std::map<unsigned, X11KeymapRecord::LentKey>& lent,
                     const std::map<unsigned, X11KeymapRecord::ActionChange>& actions) {
    QByteArray text;
    for (const auto& [keycode, key] : lent)
        text += "lend " + QByteArray::number(keycode) + ' ' + keysymList(key.keysyms) + ' ' +
                keysymList(key.before) + '\n';
    for (const auto& [keycode, change] : actions) {
        QByteArray bytes;
        for (const X11KeymapRecord::Action& action : change.own)
            bytes.append(reinterpret_cast<const char*>(action.data()), static_cast<qsizetype>(action.size()));
        text += "actions " + QByteArray::number(keycode) + ' ' + QByteArray::number(change.modifiers, 16) +
                ' ' + (bytes.isEmpty() ? QByteArray("-") : bytes.toHex()) + '\n';
    }
    return text;
}

// The text of a record property; nothing when it is not one (another type or size).
std::optional<QByteArray> readRecord(Display* display, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, longestRecord / 4, False,
                           XA_STRING, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    const std::unique_ptr<unsigned char, int (*)(void*)> owner(data, XFree);
    if (type != XA_STRING || format != 8 || after != 0 || !data)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
}

// The record properties on the root window whose names start with `start`.
std::vector<std::pair<Atom, QByteArray>> recordsNamed(Display* display, const QByteArray& start) {
    std::vector<std::pair<Atom, QByteArray>> found;
    int count = 0;
    Atom* properties = XListProperties(display, DefaultRootWindow(display), &count);
    if (!properties)
        return found;
    const std::unique_ptr<Atom, int (*)(void*)> owner(properties, XFree);
    std::vector<char*> names(static_cast<std::size_t>(count), nullptr);
    if (count == 0 || !XGetAtomNames(display, properties, count, names.data()))
        return found;
    for (int i = 0; i < count; ++i) {
        if (names[static_cast<std::size_t>(i)] &&
            QByteArray(names[static_cast<std::size_t>(i)]).startsWith(start))
            found.emplace_back(properties[i], QByteArray(names[static_cast<std::size_t>(i)]));
        XFree(names[static_cast<std::size_t>(i)]);
    }
    return found;
}

void sayLeft(unsigned keycode, const char* what) {
    qCInfo(lcKeymap).noquote() << QStringLiteral(
                                      "Another client has changed the %1 of keycode %2 since Velto did; "
                                      "it stays as that client left it")
                                      .arg(QLatin1String(what))
                                      .arg(keycode);
}

void clearKey(Display* display, unsigned keycode) {
    const X11CoreKeymap keymap(display);
    std::vector<KeySym> none(static_cast<std::size_t>(std::max(1, keymap.keysymsPerKeycode())), NoSymbol);
    XChangeKeyboardMapping(display, static_cast<int>(keycode), static_cast<int>(none.size()), none.data(), 1);
}

void giveBackLent(Display* display, unsigned keycode, const X11KeymapRecord::LentKey& key) {
    const std::set<unsigned long> now = keysymsOfKey(display, keycode);
    if (now.empty())
        return;
    if (now == key.keysyms || now == key.before)
        clearKey(display, keycode);
    else
        sayLeft(keycode, "keysyms");
}

void writeActions(Display* display, unsigned keycode, const std::vector<X11KeymapRecord::Action>& own) {
    XkbMapOwner xkb = readKeyboard(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask);
    if (!hasKey(xkb, keycode) || !xkb->server)
        return;
    const auto count = static_cast<std::size_t>(XkbKeyNumSyms(xkb.get(), keycode));
    XkbMapChangesRec changes{};
    if (own.empty() || own.size() != count) {
        // Its keysyms have changed since: the server gives it the actions of those, as for a new keymap.
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = static_cast<unsigned char>(keycode);
        changes.num_key_syms = 1;
    } else {
        XkbAction* actions =
            XkbResizeKeyActions(xkb.get(), static_cast<int>(keycode), static_cast<int>(count));
        if (!actions)
            return;
        std::memcpy(actions, own.data(), count * sizeof(XkbAction));
        changes.changed = XkbKeyActionsMask;
        changes.first_key_act = static_cast<unsigned char>(keycode);
        changes.num_key_acts = 1;
    }
    XkbChangeMap(display, xkb.get(), &changes);
}

void giveBackActions(Display* display, unsigned keycode, const X11KeymapRecord::ActionChange& change) {
    const std::vector<X11KeymapRecord::Action> now = keyActions(display, keycode);
    const bool ours =
        !now.empty() && std::all_of(now.begin(), now.end(), [&](const X11KeymapRecord::Action& action) {
            return action == remapAction(change.modifiers);
        });
    if (ours)
        writeActions(display, keycode, change.own);
    else if (now != change.own)
        sayLeft(keycode, "actions");
}

// The controls of a master keyboard; null when the server has no such keyboard.
XkbMapOwner readControls(Display* display, unsigned keyboard) {
    XkbMapOwner xkb{XkbAllocKeyboard(), [](XkbDescPtr xkb) {
                        if (xkb)
                            XkbFreeKeyboard(xkb, 0, True);
                    }};
    if (!xkb)
        return xkb;
    xkb->device_spec = static_cast<unsigned short>(keyboard);
    if (XkbGetControls(display, XkbAllControlsMask, xkb.get()) != Success || !xkb->ctrls)
        xkb.reset();
    return xkb;
}

bool repeatsKey(const XkbControlsRec& controls, unsigned keycode) {
    return controls.per_key_repeat[keycode / 8] & (1u << (keycode % 8));
}

void setKeyRepeats(Display* display, unsigned keyboard, unsigned keycode, bool repeats) {
    // Set on the master keyboard, which hands it to its keyboards: set on one of those alone, it leaves the
    // repeat of a key already down going.
    const XkbMapOwner xkb = readControls(display, keyboard);
    if (!xkb || keycode > 255 || repeatsKey(*xkb->ctrls, keycode) == repeats)
        return;
    xkb->ctrls->per_key_repeat[keycode / 8] ^= static_cast<unsigned char>(1u << (keycode % 8));
    XkbSetControls(display, XkbPerKeyRepeatMask, xkb.get());
}

} // namespace

std::optional<KeyRepeatRate> keyRepeatRate(Display* display, unsigned keyboard, unsigned keycode) {
    const XkbMapOwner xkb = readControls(display, keyboard);
    if (!xkb || keycode > 255 || !(xkb->ctrls->enabled_ctrls & XkbRepeatKeysMask) ||
        !repeatsKey(*xkb->ctrls, keycode) || xkb->ctrls->repeat_interval == 0)
        return std::nullopt;
    return KeyRepeatRate{std::chrono::milliseconds(xkb->ctrls->repeat_delay),
                         std::chrono::milliseconds(xkb->ctrls->repeat_interval)};
}

void endKeyRepeat(Display* display, unsigned keyboard, unsigned keycode) {
    // The server ends the repeat of a key whose repeat goes off and starts one only at a key's press: turned
    // off and on again in one write, the key repeats no more while it is down, and its setting stays the
    // user's, whatever the user changes of it meanwhile. Set on the master keyboard, as setKeyRepeats() is.
    // The writes carry every key's repeat as just read: a change another client makes in the moment between
    // the read and the writes (a round trip) would be undone.
    const XkbMapOwner xkb = readControls(display, keyboard);
    if (!xkb || keycode > 255 || !repeatsKey(*xkb->ctrls, keycode))
        return;
    const auto bit = static_cast<unsigned char>(1u << (keycode % 8));
    xkb->ctrls->per_key_repeat[keycode / 8] &= static_cast<unsigned char>(~bit);
    XkbSetControls(display, XkbPerKeyRepeatMask, xkb.get());
    xkb->ctrls->per_key_repeat[keycode / 8] |= bit;
    XkbSetControls(display, XkbPerKeyRepeatMask, xkb.get());
    XFlush(display);
}

XkbMapOwner readKeyboard(Display* display, unsigned components) {
    return {XkbGetMap(display, components, XkbUseCoreKbd), [](XkbDescPtr xkb) {
                if (xkb)
                    XkbFreeKeyboard(xkb, 0, True);
            }};
}

bool isRemapAction(const X11KeymapRecord::Action& bytes) {
    XkbAction action{};
    std::memcpy(&action, bytes.data(), bytes.size());
    return action.type == XkbSA_SetMods && !(action.mods.flags & XkbSA_UseModMapMods) &&
           action.mods.vmods1 == 0 && action.mods.vmods2 == 0;
}

X11KeymapRecord::Action remapAction(unsigned modifiers) {
    XkbAction action{};
    action.mods.type = XkbSA_SetMods;
    action.mods.flags = XkbSA_ClearLocks;
    action.mods.mask = static_cast<unsigned char>(modifiers);
    action.mods.real_mods = static_cast<unsigned char>(modifiers);
    X11KeymapRecord::Action bytes{};
    std::memcpy(bytes.data(), &action, bytes.size());
    return bytes;
}

std::vector<X11KeymapRecord::Action> keyActions(Display* display, unsigned keycode) {
    const XkbMapOwner xkb = readKeyboard(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask);
    std::vector<X11KeymapRecord::Action> found;
    if (!hasKey(xkb, keycode) || !xkb->server || !XkbKeyHasActions(xkb.get(), keycode))
        return found;
    const XkbAction* actions = XkbKeyActionsPtr(xkb.get(), keycode);
    for (int i = 0; i < XkbKeyNumActions(xkb.get(), keycode); ++i) {
        X11KeymapRecord::Action action{};
        std::memcpy(action.data(), &actions[i], action.size());
        found.push_back(action);
    }
    return found;
}

std::set<unsigned long> keysymsOfKey(Display* display, unsigned keycode) {
    const XkbMapOwner xkb = readKeyboard(display, XkbKeyTypesMask | XkbKeySymsMask);
    std::set<unsigned long> keysyms;
    if (!hasKey(xkb, keycode))
        return keysyms;
    const KeySym* syms = XkbKeySymsPtr(xkb.get(), keycode);
    for (int i = 0; i < XkbKeyNumSyms(xkb.get(), keycode); ++i) {
        if (syms[i] != NoSymbol)
            keysyms.insert(syms[i]);
    }
    return keysyms;
}

X11KeymapRecord::X11KeymapRecord(Display* display, const char* part)
    : display_(display)
    , property_(XInternAtom(display, (agentPrefix() + part).constData(), False)) {
}

void X11KeymapRecord::lend(unsigned keycode, const std::set<unsigned long>& keysyms) {
    LentKey& key = lent_[keycode];
    if (key.keysyms == keysyms)
        return;
    key.before = std::exchange(key.keysyms, keysyms);
    write();
}

void X11KeymapRecord::changeActions(unsigned keycode, ActionChange change) {
    actions_[keycode] = std::move(change);
    write();
}

void X11KeymapRecord::giveBack(unsigned keycode) {
    const bool lent = lent_.contains(keycode);
    const bool changed = actions_.contains(keycode);
    if (!lent && !changed)
        return;
    if (lent)
        giveBackLent(display_, keycode, lent_[keycode]);
    if (changed)
        giveBackActions(display_, keycode, actions_[keycode]);
    lent_.erase(keycode);
    actions_.erase(keycode);
    write();
}

void X11KeymapRecord::forget(unsigned keycode) {
    if (lent_.erase(keycode) + actions_.erase(keycode) > 0)
        write();
}

void X11KeymapRecord::giveBackAll() {
    for (const auto& [keycode, key] : lent_)
        giveBackLent(display_, keycode, key);
    for (const auto& [keycode, change] : actions_)
        giveBackActions(display_, keycode, change);
    lent_.clear();
    actions_.clear();
    write();
}

void X11KeymapRecord::write() {
    // Sent at once: a run that ends right after its keymap change has recorded it.
    if (lent_.empty() && actions_.empty()) {
        XDeleteProperty(display_, DefaultRootWindow(display_), property_);
    } else {
        const QByteArray text = serialize(lent_, actions_);
        XChangeProperty(display_, DefaultRootWindow(display_), property_, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.constData()),
                        static_cast<int>(text.size()));
    }
    XFlush(display_);
}

void giveBackKeymapChangesOfEarlierRuns(Display* display) {
    for (const auto& [property, name] : recordsNamed(display, agentPrefix())) {
        if (const std::optional<QByteArray> text = readRecord(display, property)) {
            const Parsed parsed = parse(*text);
            for (const auto& [keycode, key] : parsed.lent)
                giveBackLent(display, keycode, key);
            for (const auto& [keycode, change] : parsed.actions)
                giveBackActions(display, keycode, change);
            // Runs of an earlier release turned a held key's repeat off while they repeated it themselves, and
            // recorded that. The repeat is turned on again where it is still off; where it is on, it is so
            // already. The limit of such a record: a client that turned the repeat off too, after that run, changed
            // nothing the server reports, and finds it on. Runs now end a key's repeat without changing its
            // setting (endKeyRepeat()), and record nothing of it.
            for (const auto& [keycode, keyboard] : parsed.repeatsOff)
                setKeyRepeats(display, keyboard, keycode, true);
        }
        XDeleteProperty(display, DefaultRootWindow(display), property);
    }
    XSync(display, False);
}

OtherAgentsKeys keysOfOtherAgents(Display* display) {
    const QByteArray own = agentPrefix();
    OtherAgentsKeys keys;
    for (const auto& [property, name] : recordsNamed(display, prefix)) {
        if (name.startsWith(own))
            continue;
        if (const std::optional<QByteArray> text = readRecord(display, property)) {
            const Parsed parsed = parse(*text);
            for (const auto& [keycode, change] : parsed.actions)
                keys.remapped.insert(keycode);
            for (const auto& [keycode, key] : parsed.lent)
                keys.lent.insert(keycode);
        }
    }
    return keys;
}

} // namespace velto
