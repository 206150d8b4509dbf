#pragma once

#include "platform/input_sources.h"

#include <memory>

union _XEvent;

namespace velto {

class X11Display;

// Input sources on X11: the layout groups of the keyboard's XKB keymap. A group is listed as
// "xkb:<layout>" or "xkb:<layout>:<variant>" with the group's name from the keymap, and selected by locking
// the group. Without a display, or when the server lacks XKB, nothing is listed, there is no current source
// and every selection fails.
class XkbInputSources final : public InputSources {
public:
    explicit XkbInputSources(std::shared_ptr<X11Display> display);
    ~XkbInputSources() override;
    XkbInputSources(const XkbInputSources&) = delete;
    XkbInputSources& operator=(const XkbInputSources&) = delete;

    std::vector<InputSource> enabledSources() override;
    // Answers at once: the server has taken the new group before this returns.
    void select(const InputSource& source, SelectionDone done) override;
    std::optional<QString> currentSourceId() override;
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    // A new keymap (setxkbmap) or new group names.
    Subscription onSourcesChanged(std::function<void()> handler) override;
    QString serviceName() override { return QStringLiteral("XKB"); }
    QString nameIn(const InputSource& source, const QLocale& language) override {
        return translatedLayoutName(source, language);
    }

    // A layout's name in `language`, from the keyboard configuration's own translations (the catalogs of
    // xkeyboard-config); its name as the keymap gives it where the system has no translation.
    static QString translatedLayoutName(const InputSource& source, const QLocale& language);

private:
    struct Group;
    // Whether the groups' names are read too, or only what their ids are made of.
    enum class GroupNames { read, skip };
    std::vector<Group> readGroups(GroupNames names) const;
    // Whether the server took the source's group.
    bool lockGroup(const InputSource& source);
    void listenToKeymap();
    void handleEvent(const _XEvent& event);
    // Says once that the US layout's stored identifiers select a group with dead keys (`usId`, empty when
    // they do not).
    void warnOfDeadKeys(const QString& usId);

    std::shared_ptr<X11Display> display_;
    int eventBase_ = -1; // XKB's event code; -1 when XKB is not usable
    Subscription events_;
    HandlerList<> changed_;
    HandlerList<> sourcesChanged_;
    std::optional<QString> lastCurrent_;
    QString deadKeysWarnedFor_;
};

} // namespace velto
