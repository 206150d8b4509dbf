#include "velto/previews/settings/json_pane.h"

#include "json_kit/json_theme.h"
#include "velto/previews/settings/preview_labels.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/setting_controls.h"

namespace velto {

namespace {

// The model's edit of one field of the JSON section, as a picker's setter.
template <typename T> std::function<void(const T&)> setter(SettingsModel& model, T JSONConfig::*field) {
    return [&model, field](const T& value) {
        model.updateJSON([field, value](JSONConfig& section) { section.*field = value; });
    };
}

} // namespace

JSONPane::JSONPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent)
    : PreviewPane(model, std::move(previews),
                  Sample{"json.sec_preview", 280, "jsonPreviewHTML", &SettingsModel::jsonPreviewHTML}, {}, parent) {
    setObjectName(QStringLiteral("jsonPane"));
    rebuild();
}

QWidget* JSONPane::makeControls() {
    const JSONConfig section = model_.config().json;
    auto* controls = new SettingSection(text("json.sec_style"));
    const auto row = [&](const char* title, const char* description, QWidget* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        controls->add(new SettingRow(model_, text(title), text(description), control));
    };

    std::vector<Choice<QString>> themes;
    for (const JSONTheme& theme : JSONTheme::all())
        themes.push_back({theme.id, themeLabel(theme.name, theme.darkOnly(), model_.language())});
    row("json.theme", "json.theme_desc", choicePicker(themes, section.theme, 160, setter(model_, &JSONConfig::theme)),
        "theme");
    row("json.appearance", "json.appearance_desc",
        choicePicker(labelledCases(jsonAppearanceCases, "appearance", model_.language()), section.appearance,
                     160, setter(model_, &JSONConfig::appearance)),
        "appearance");
    row("json.font", "json.font_desc",
        choicePicker(labelledCases(jsonFontCases, "font", model_.language()), section.font, 160,
                     setter(model_, &JSONConfig::font)),
        "font");
    row("json.font_size", "json.font_size_desc",
        choicePicker(pointSizes(JSONConfig::fontSizes), section.fontSize, 120, setter(model_, &JSONConfig::fontSize)),
        "fontSize");
    std::vector<Choice<qint64>> depths;
    for (qint64 depth : JSONConfig::expandDepths)
        depths.push_back({depth, depthLabel(depth, model_.language())});
    row("json.depth", "json.depth_desc",
        choicePicker(depths, section.defaultExpandDepth, 140, setter(model_, &JSONConfig::defaultExpandDepth)),
        "depth");
    return controls;
}

SettingsPage jsonSettingsPage(HTMLPreviewLoader previews) {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("json"));
    page.makePane = [previews](SettingsModel& model) -> QWidget* { return new JSONPane(model, previews); };
    return page;
}

} // namespace velto
