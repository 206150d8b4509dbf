#pragma once

#include <QtGlobal>

namespace velto {

// The bits of a stored modifier mask: the form in which the configuration keeps a hot key's modifiers and in
// which hot keys are registered.
namespace ModifierMask {
inline constexpr quint32 command = 0x100;
inline constexpr quint32 shift = 0x200;
inline constexpr quint32 option = 0x800;
inline constexpr quint32 control = 0x1000;
// Control, Option, Shift and Command together.
inline constexpr quint32 hyper = control | option | shift | command;
} // namespace ModifierMask

} // namespace velto
