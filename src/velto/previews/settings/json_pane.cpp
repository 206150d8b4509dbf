/*
 * Builds the JSON settings pane: a sample preview described to the base class, and a section of
 * pickers, each bound to one field of the JSON configuration. makeControls() gathers the choices,
 * with labels in the model's language, and jsonSettingsPage() wraps the pane in a page whose
 * callbacks create it and ready its window for previews.
 */
#include "velto/previews/settings/json_pane.h"

#include "json_kit/json_theme.h"
#include "velto/previews/settings/preview_labels.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/tab_catalogue.h"

namespace velto {

JSONPane::JSONPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent)
    : PreviewPane(
          model, std::move(previews),
          Sample{"json.sec_preview", 280, SettingsProperty::jsonPreviewHTML, &SettingsModel::jsonPreviewHTML},
          {}, parent) {
    setObjectName(QStringLiteral("jsonPane"));
    // Left to this constructor's body, where the base is complete and virtual calls reach this
    // class's own overrides.
    rebuild();
}

QWidget* JSONPane::makeControls() {
    auto* controls = new SettingSection(text("json.sec_style"));
    // A row with a picker over one field of the JSON section.
    const auto row = [&]<typename T>(const char* title, const char* description, const char* name,
                                     const std::vector<Choice<T>>& choices, int width, T JSONConfig::*field) {
        // The pair of member pointers leads from Config to its JSON section and on to the field. T
        // is deduced from both the choices and the field, so the two must agree exactly: qint64
        // depths need a qint64 field.
        controls->add(new SettingRow(model_, text(title), text(description),
                                     bindPicker<T>(model_, name, choices, width, {&Config::json, field})));
    };

    std::vector<Choice<QString>> themes;
    for (const JSONTheme& theme : JSONTheme::all())
        themes.push_back({theme.id, themeLabel(theme.name, theme.darkOnly(), model_.language())});
    row("json.theme", "json.theme_desc", "theme", themes, 160, &JSONConfig::theme);
    row("json.appearance", "json.appearance_desc", "appearance",
        labelledCases(jsonAppearanceCases, "appearance", model_.language()), 160, &JSONConfig::appearance);
    row("json.font", "json.font_desc", "font", labelledCases(jsonFontCases, "font", model_.language()), 160,
        &JSONConfig::font);
    row("json.font_size", "json.font_size_desc", "fontSize", pointSizes(JSONConfig::fontSizes), 120,
        &JSONConfig::fontSize);
    std::vector<Choice<qint64>> depths;
    for (qint64 depth : JSONConfig::expandDepths)
        depths.push_back({depth, depthLabel(depth, model_.language())});
    row("json.depth", "json.depth_desc", "depth", depths, 140, &JSONConfig::defaultExpandDepth);
    return controls;
}

SettingsPage jsonSettingsPage(HTMLPreviewLoader previews) {
    // Captured by value, since the callbacks outlive this function's parameter.
    SettingsPage page = settingsPage(QStringLiteral("json"), [previews](SettingsModel& model) -> QWidget* {
        return new JSONPane(model, previews);
    });
    page.readyWindow = [previews](QWidget* content) { previews.prepareWindow(content); };
    return page;
}

} // namespace velto

#include "moc_json_pane.cpp"
