#pragma once

#include <QColor>

namespace velto {

// The settings window's palette: twelve constant colours, dark throughout.
namespace Theme {
inline constexpr QColor bgPage{18, 18, 20};
inline constexpr QColor bgSidebar{23, 23, 25};
inline constexpr QColor bgItemActive{42, 42, 46};
inline constexpr QColor bgInput{18, 18, 20};
inline constexpr QColor bgBadge{42, 42, 48};
inline constexpr QColor border{255, 255, 255, 20};
inline constexpr QColor borderStrong{255, 255, 255, 36};
inline constexpr QColor textPrimary{237, 237, 239};
inline constexpr QColor textSecondary{142, 142, 147};
inline constexpr QColor textMuted{94, 94, 100};
inline constexpr QColor accentGreen{48, 209, 88};
inline constexpr QColor accentBlue{10, 132, 255};
// Status and warning texts: something needs attention, and the system refused an operation.
inline constexpr QColor orange{255, 159, 10};
inline constexpr QColor red{255, 69, 58};
} // namespace Theme

} // namespace velto
