#pragma once

#include <QString>

namespace velto {

// The previewers' registration with the desktop: whether the file manager offers a Velto previewer for the
// Markdown or the JSON file types ("Open With"), known by the previewer's identifier.
class QuickLookExtension {
public:
    enum class State { on, off, notInstalled };

    static constexpr char markdownId[] = "com.korvane.velto.markdown";
    static constexpr char jsonId[] = "com.korvane.velto.json";

    virtual ~QuickLookExtension() = default;

    // Offers the previewer (registering it) or withdraws it. Returns at once; the work runs later, after the
    // applies before it.
    virtual void apply(const QString& id, bool enabled) = 0;
    // Registers a previewer the desktop does not know; whether it knows it afterwards.
    virtual bool ensureRegistered(const QString& id) = 0;
    virtual State state(const QString& id) const = 0;
};

} // namespace velto
