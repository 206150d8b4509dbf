#pragma once

#include "platform/modifier_mask.h"

#include <QtGlobal>

#include <functional>

namespace velto {

// System-wide hot keys: key chords that reach the program whichever window has the keyboard focus, instead
// of that window. A chord is a stored virtual key code with a stored modifier mask (ModifierMask). Main
// thread only.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // Registers the chord under `id` (a number above 0), replacing what `id` had. False when the system
    // refuses it: another program or another id holds the chord, the keyboard has no such key or modifier,
    // or there is no display; nothing is registered then.
    virtual bool add(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // Releases the chord of `id`; nothing when it has none.
    virtual void remove(quint32 id) = 0;
    // Receives the id of a registered chord when the user presses it: once per press, however long the
    // chord is held. Called on the main thread, from the system's event delivery.
    virtual void setHandler(std::function<void(quint32 id)> pressed) = 0;
};

} // namespace velto
