#include "velto/settings/window/settings_root.h"

#include <QWidget>

namespace velto {

std::unique_ptr<QWidget> makeSettingsRoot(SettingsModel&) {
    // An empty pane on the window's background until the settings views take its place.
    return std::make_unique<QWidget>();
}

} // namespace velto
