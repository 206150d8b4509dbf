/*
 * Swaps the display's keymap by running setxkbmap synchronously, once on construction and once on
 * destruction.
 */
#include "support/keyboard_layouts.h"

#include <QProcess>

namespace velto::test {

namespace {

bool runSetxkbmap(const QStringList& arguments) {
    // A tool that cannot start (-2) or crashes (-1) also counts as failure.
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

} // namespace

LoadedLayouts::LoadedLayouts(const QStringList& arguments)
    : loaded_(runSetxkbmap(arguments)) {
}

LoadedLayouts::LoadedLayouts(const QString& layouts)
    : LoadedLayouts(QStringList{QStringLiteral("-layout"), layouts}) {
}

LoadedLayouts::~LoadedLayouts() {
    runSetxkbmap({QStringLiteral("-layout"), QStringLiteral("us")});
}

} // namespace velto::test
