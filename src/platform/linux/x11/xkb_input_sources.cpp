#include "platform/linux/x11/xkb_input_sources.h"

#include "platform/linux/x11/message_catalog.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/xkb_layout_ids.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcSources, "velto.platform.sources", QtInfoMsg)

// Stored configurations name the US layout by its macOS identifiers, so that the default configuration
// works unchanged (the slash target's among them); they select a "us" group whose keys type what they show:
// the plain one, else the first variant without dead keys, and only where every one has them the first.
const QStringList usLayoutAliases{QStringLiteral("com.apple.keylayout.ABC"),
                                  QStringLiteral("com.apple.keylayout.US")};

struct KeyboardDeleter {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True); }
};

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

QString atomName(Display* display, Atom atom) {
    if (atom == None)
        return {};
    const std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
    return name ? QString::fromUtf8(name.get()) : QString();
}

// Whether a key of `group` types a dead key without AltGr (at its first two levels, alone and with Shift):
// the quote of "us(intl)" waits for the next letter and makes "'e" an "é", where "us(altgr-intl)" keeps its
// dead keys behind AltGr. A key with fewer groups wraps, as the server folds the group for it.
bool groupTypesDeadKeys(const XkbDescRec& keyboard, int group) {
    const XkbDescRec* const map = &keyboard;
    if (!map->map || !map->map->key_sym_map)
        return false;
    for (int keycode = map->min_key_code; keycode <= map->max_key_code; ++keycode) {
        const int groups = XkbKeyNumGroups(map, keycode);
        if (groups == 0)
            continue;
        const int keyGroup = group % groups;
        const int levels = std::min<int>(XkbKeyGroupWidth(map, keycode, keyGroup), 2);
        for (int level = 0; level < levels; ++level) {
            const KeySym keysym = XkbKeySymEntry(map, keycode, level, keyGroup);
            if (keysym >= XK_dead_grave && keysym <= XK_dead_longsolidusoverlay)
                return true;
        }
    }
    return false;
}

} // namespace

struct XkbInputSources::Group {
    // Empty when the keymap does not say which layout the group holds.
    QString id;
    QString name;
    // Read with the names only.
    bool typesDeadKeys = false;

    QString layout() const { return id.section(QLatin1Char(':'), 1, 1); }
    bool isVariant() const { return id.count(QLatin1Char(':')) > 1; }
};

XkbInputSources::XkbInputSources(std::shared_ptr<X11Display> display)
    : display_(std::move(display)) {
    if (!display_->isConnected())
        return;
    Display* const x = display_->get();
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(x, &opcode, &eventBase, &errorBase, &major, &minor))
        return;
    eventBase_ = eventBase;
}

XkbInputSources::~XkbInputSources() = default;

std::vector<XkbInputSources::Group> XkbInputSources::readGroups(GroupNames names) const {
    if (eventBase_ < 0)
        return {};
    Display* const x = display_->get();
    const bool readsNames = names == GroupNames::read;
    // The keys' symbols only with the names: selecting and reading the current group need neither.
    const std::unique_ptr<XkbDescRec, KeyboardDeleter> keyboard(
        readsNames ? XkbGetMap(x, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd) : XkbAllocKeyboard());
    if (!keyboard)
        return {};
    keyboard->device_spec = XkbUseCoreKbd;
    std::vector<Group> groups;
    // The core keyboard's own description says which layouts it holds: the rules names on the root window
    // describe the keyboard configured last, which need not be this one.
    const unsigned nameParts = XkbSymbolsNameMask | (readsNames ? XkbGroupNamesMask : 0);
    if (XkbGetControls(x, XkbGroupsWrapMask, keyboard.get()) == Success &&
        XkbGetNames(x, nameParts, keyboard.get()) == Success) {
        const int count = std::min<int>(keyboard->ctrls->num_groups, XkbNumKbdGroups);
        const std::vector<std::string> ids = layoutIdsOfKeyboard(x, *keyboard, count);
        for (int index = 0; index < count; ++index) {
            Group group{QString::fromStdString(ids[static_cast<std::size_t>(index)]),
                        readsNames ? atomName(x, keyboard->names->groups[index]) : QString(),
                        readsNames && groupTypesDeadKeys(*keyboard, index)};
            if (group.name.isEmpty())
                group.name = group.layout();
            groups.push_back(std::move(group));
        }
    }
    display_->deliverQueuedEventsLater();
    return groups;
}

std::vector<InputSource> XkbInputSources::enabledSources() {
    const std::vector<Group> groups = readGroups(GroupNames::read);
    std::vector<InputSource> sources;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        InputSource source;
        source.id = groups[index].id;
        source.name = groups[index].name;
        source.reference = index;
        source.typesDeadKeys = groups[index].typesDeadKeys;
        sources.push_back(std::move(source));
    }

    const auto firstUs = [&](auto&& fits) {
        return std::find_if(groups.begin(), groups.end(), [&](const Group& group) {
            return group.layout() == QLatin1String("us") && fits(group);
        });
    };
    auto us = firstUs([](const Group& group) { return !group.isVariant(); });
    if (us == groups.end())
        us = firstUs([](const Group& group) { return !group.typesDeadKeys; });
    if (us == groups.end())
        us = firstUs([](const Group&) { return true; });
    if (us != groups.end())
        sources[static_cast<std::size_t>(us - groups.begin())].aliases = usLayoutAliases;
    warnOfDeadKeys(us != groups.end() && us->typesDeadKeys ? us->id : QString());
    return sources;
}

void XkbInputSources::warnOfDeadKeys(const QString& usId) {
    // Once for each keymap that has it, not on every reading of the list.
    if (usId == deadKeysWarnedFor_)
        return;
    deadKeysWarnedFor_ = usId;
    if (!usId.isEmpty())
        qCWarning(lcSources).noquote()
            << "No US layout without dead keys:" << usLayoutAliases.join(QStringLiteral(" and "))
            << "select" << usId << "(its quotes and accents combine with the next letter; add the plain us layout)";
}

void XkbInputSources::select(const InputSource& source, SelectionDone done) {
    done(lockGroup(source) ? SelectionResult::selected : SelectionResult::failed);
}

bool XkbInputSources::lockGroup(const InputSource& source) {
    // A group is locked by its number, but the number a source was listed with names another layout once
    // the keymap changed (a layout added in front of it): the group is found by its id in the keymap as it
    // is now, the listed number first, and a source whose layout is gone is refused, as a system refuses a
    // source that no longer exists.
    const std::vector<Group> groups = readGroups(GroupNames::skip);
    if (source.id.isEmpty())
        return false;
    std::size_t group = source.reference;
    if (group >= groups.size() || groups[group].id != source.id) {
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const Group& candidate) { return candidate.id == source.id; });
        if (found == groups.end())
            return false;
        group = static_cast<std::size_t>(found - groups.begin());
    }
    // Once the server has handled the request, every client reads the new group.
    const bool accepted =
        XkbLockGroup(display_->get(), XkbUseCoreKbd, static_cast<unsigned int>(group)) && display_->sync();
    display_->deliverQueuedEventsLater();
    return accepted;
}

std::optional<QString> XkbInputSources::currentSourceId() {
    if (eventBase_ < 0)
        return std::nullopt;
    XkbStateRec state{};
    const bool read = XkbGetState(display_->get(), XkbUseCoreKbd, &state) == Success;
    display_->deliverQueuedEventsLater();
    if (!read)
        return std::nullopt;
    const std::vector<Group> groups = readGroups(GroupNames::skip);
    const auto group = static_cast<std::size_t>(state.group);
    if (group >= groups.size() || groups[group].id.isEmpty())
        return std::nullopt;
    return groups[group].id;
}

Subscription XkbInputSources::onCurrentSourceChanged(std::function<void()> handler) {
    listenToKeymap();
    return changed_.add(std::move(handler));
}

Subscription XkbInputSources::onSourcesChanged(std::function<void()> handler) {
    listenToKeymap();
    return sourcesChanged_.add(std::move(handler));
}

void XkbInputSources::listenToKeymap() {
    // Events are asked for only once somebody listens, so a command that only lists needs no event loop.
    if (eventBase_ < 0 || events_)
        return;
    events_ = display_->onEvent([this](const XEvent& event) { handleEvent(event); });
    Display* const x = display_->get();
    // A new keymap (setxkbmap) changes the groups, and can change the current source's id without a group
    // change.
    XkbSelectEvents(x, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbNamesNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbNamesNotifyMask);
    XkbSelectEventDetails(x, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    lastCurrent_ = currentSourceId();
}

void XkbInputSources::handleEvent(const XEvent& event) {
    if (event.type != eventBase_)
        return;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    const bool newKeymap = xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbNamesNotify;
    if (newKeymap)
        sourcesChanged_.notify();
    if (!newKeymap && !(xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask)))
        return;
    // One keymap change arrives as several events; listeners hear of each real change of the current id once.
    std::optional<QString> current = currentSourceId();
    if (current == lastCurrent_)
        return;
    lastCurrent_ = std::move(current);
    changed_.notify();
}

QString XkbInputSources::translatedLayoutName(const InputSource& source, const QLocale& language) {
    // Read once per language, on the main thread.
    static QHash<QString, std::optional<MessageCatalog>> catalogs;
    const QString tag = language.name();
    auto catalog = catalogs.constFind(tag);
    if (catalog == catalogs.cend())
        catalog = catalogs.insert(tag, MessageCatalog::find(QStringLiteral("xkeyboard-config"), language));
    if (!*catalog)
        return source.name;
    // Some catalogs write accented letters decomposed ("Alema\u0301n"); they are shown composed, as typed.
    return (*catalog)->translate(source.name).value_or(source.name).normalized(QString::NormalizationForm_C);
}

} // namespace velto
