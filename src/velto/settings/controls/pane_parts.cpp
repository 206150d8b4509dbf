#include "velto/settings/controls/pane_parts.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"

#include <QLayout>

namespace velto {

void setFontPixelSize(QWidget* control, double pixelSize) {
    QFont font = control->font();
    font.setPixelSize(static_cast<int>(pixelSize + 0.5));
    control->setFont(font);
}

ToggleSwitch* fieldToggle(SettingsModel& model, const char* name, std::function<bool&(Config& config)> field) {
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QString::fromLatin1(name));
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&model, toggle, field = std::move(field)](bool on) {
        model.edit([&field, on](Config& config) { field(config) = on; });
        // An edit that changed nothing leaves the switch where the click put it: show the stored value.
        Config stored = model.config();
        toggle->setChecked(field(stored));
    });
    return toggle;
}

} // namespace velto
