/*
 * Builds the Markdown tab's controls and ties each picker and switch to one field of
 * Config::markdown through the model. The constructor gives the base class the sample page to
 * preview and the model property that calls for new controls, then runs rebuild(), which leads to
 * makeControls(). That method returns a fresh section, so nothing in it may be kept across a
 * rebuild. The preview takes no part in this: the base class fills it from the model's rendered
 * page.
 */
#include "velto/previews/settings/markdown_pane.h"

#include "markdown_kit/markdown_theme.h"
#include "velto/previews/settings/preview_labels.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velto {

// Only the stylesheet list is named here because it is the one set of choices the model can
// change; the other pickers offer fixed lists or labels that depend on the language.
MarkdownPane::MarkdownPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent)
    : PreviewPane(model, std::move(previews),
                  Sample{"md.sec_preview", 260, SettingsProperty::markdownPreviewHTML,
                         &SettingsModel::markdownPreviewHTML},
                  {SettingsProperty::markdownStylesheets}, parent) {
    setObjectName(QStringLiteral("markdownPane"));
    // Called here and not in the base constructor, because it ends in the virtual makeControls(),
    // which cannot reach this class until PreviewPane is constructed.
    rebuild();
}

QWidget* MarkdownPane::makeControls() {
    auto* controls = new SettingSection(text("md.sec_style"));
    // Takes the title as a text key but the description as finished text, so that a row can show
    // something that is not translated, such as the folder path of the custom CSS row.
    const auto row = [&](const char* title, const std::optional<QString>& description, QWidget* control) {
        controls->add(new SettingRow(model_, text(title), description, control));
    };
    const auto described = [this](const char* key) { return std::optional<QString>(text(key)); };
    // A picker over one field of the Markdown section.
    const auto picker = [this]<typename T>(const char* name, const std::vector<Choice<T>>& choices, int width,
                                           T MarkdownConfig::*field) {
        // T is deduced from both the choices and the field, so a list whose values differ in type
        // from the field does not compile.
        return bindPicker<T>(model_, name, choices, width, {&Config::markdown, field});
    };

    std::vector<Choice<QString>> themes;
    // The first entry stands for following the page theme and holds no theme id; the divider sets
    // it apart from the themes added below.
    std::vector<Choice<QString>> codeThemes{{QString(), text("md.same_as_theme")}, Choice<QString>::divider()};
    for (const MarkdownTheme& theme : MarkdownTheme::all()) {
        // Both lists store the same ids, but only the page theme's label tells that a theme is
        // dark only.
        themes.push_back({theme.id, themeLabel(theme.name, theme.darkOnly(), model_.language())});
        codeThemes.push_back({theme.id, theme.name});
    }
    row("md.theme", described("md.theme_desc"), picker("theme", themes, 160, &MarkdownConfig::theme));
    row("md.code_theme", described("md.code_theme_desc"),
        picker("codeTheme", codeThemes, 160, &MarkdownConfig::codeTheme));
    row("md.appearance", described("md.appearance_desc"),
        picker("appearance", labelledCases(markdownAppearanceCases, "appearance", model_.language()), 160,
               &MarkdownConfig::appearance));
    row("md.font", described("md.font_desc"),
        picker("font", labelledCases(markdownFontCases, "font", model_.language()), 160,
               &MarkdownConfig::font));
    row("md.font_size", described("md.font_size_desc"),
        picker("fontSize", pointSizes(MarkdownConfig::fontSizes), 120, &MarkdownConfig::fontSize));
    std::vector<Choice<double>> lineHeights;
    for (double height : MarkdownConfig::lineHeights)
        lineHeights.push_back({height, lineHeightLabel(height)});
    row("md.line_height", described("md.line_height_desc"),
        picker("lineHeight", lineHeights, 120, &MarkdownConfig::lineHeight));
    std::vector<Choice<qint64>> widths = pointSizes(MarkdownConfig::widths);
    for (Choice<qint64>& width : widths) {
        // Zero means the text takes the window's width. pointSizes() has labelled it "0 pt", so
        // the label is replaced while the value stays 0.
        if (width.value == 0)
            width.label = text("common.window_width");
    }
    row("md.width", described("md.width_desc"), picker("width", widths, 160, &MarkdownConfig::width));
    row("md.custom_css", QStringLiteral("~/.config/velto/markdown/"), stylesheetControl());
    row("md.breaks", described("md.breaks_desc"),
        bindSwitch(model_, "breaks", {&Config::markdown, &MarkdownConfig::breaks}));
    return controls;
}

// Makes the picker and its two buttons as one widget, since a setting row takes a single control.
QWidget* MarkdownPane::stylesheetControl() {
    auto* control = new QWidget;
    control->setObjectName(QStringLiteral("stylesheetRow"));
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    std::vector<Choice<QString>> names{{QString(), text("md.none")}};
    // Without stylesheets the divider would be the last entry, with nothing below it.
    if (!model_.markdownStylesheets().isEmpty())
        names.push_back(Choice<QString>::divider());
    for (const QString& name : model_.markdownStylesheets())
        names.push_back({name, name});
    line->addWidget(bindPicker<QString>(model_, "stylesheet", names, 130,
                                        {&Config::markdown, &MarkdownConfig::stylesheet}),
                    0, Qt::AlignVCenter);
    auto* open = new QPushButton(text("md.open_folder"), control);
    open->setObjectName(QStringLiteral("openFolder"));
    connect(open, &QPushButton::clicked, this, [this] { model_.openStylesheetsFolder(); });
    line->addWidget(open, 0, Qt::AlignVCenter);
    auto* reload = new QPushButton(text("md.reload"), control);
    reload->setObjectName(QStringLiteral("reload"));
    // If the refresh changes the list of stylesheets, the pane builds its controls again, this row
    // and its button included.
    connect(reload, &QPushButton::clicked, this, [this] { model_.refreshMarkdown(); });
    line->addWidget(reload, 0, Qt::AlignVCenter);
    return control;
}

SettingsPage markdownSettingsPage(HTMLPreviewLoader previews) {
    // Each of the two lambdas holds its own copy of the loader, because they are called after this
    // function has returned.
    SettingsPage page = settingsPage(QStringLiteral("markdown"), [previews](SettingsModel& model) -> QWidget* {
        return new MarkdownPane(model, previews);
    });
    page.readyWindow = [previews](QWidget* content) { previews.prepareWindow(content); };
    return page;
}

} // namespace velto

#include "moc_markdown_pane.cpp"
