#include "velto/previews/settings/markdown_pane.h"

#include "markdown_kit/markdown_theme.h"
#include "velto/previews/settings/preview_labels.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/choice_picker.h"
#include "velto/settings/views/setting_controls.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velto {

namespace {

// The model's edit of one field of the Markdown section, as a picker's setter.
template <typename T> std::function<void(const T&)> setter(SettingsModel& model, T MarkdownConfig::*field) {
    return [&model, field](const T& value) {
        model.updateMarkdown([field, value](MarkdownConfig& section) { section.*field = value; });
    };
}

} // namespace

MarkdownPane::MarkdownPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent)
    : PreviewPane(model, std::move(previews),
                  Sample{"md.sec_preview", 260, "markdownPreviewHTML", &SettingsModel::markdownPreviewHTML},
                  {"markdownStylesheets"}, parent) {
    setObjectName(QStringLiteral("markdownPane"));
    rebuild();
}

QWidget* MarkdownPane::makeControls() {
    const MarkdownConfig section = model_.config().markdown;
    auto* controls = new SettingSection(text("md.sec_style"));
    const auto row = [&](const char* title, const std::optional<QString>& description, QWidget* control,
                         const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        controls->add(new SettingRow(model_, text(title), description, control));
    };
    const auto described = [this](const char* key) { return std::optional<QString>(text(key)); };

    std::vector<Choice<QString>> themes;
    std::vector<Choice<QString>> codeThemes{{QString(), text("md.same_as_theme")}, Choice<QString>::divider()};
    for (const MarkdownTheme& theme : MarkdownTheme::all()) {
        themes.push_back({theme.id, themeLabel(theme.name, theme.darkOnly(), model_.language())});
        codeThemes.push_back({theme.id, theme.name});
    }
    row("md.theme", described("md.theme_desc"),
        choicePicker(themes, section.theme, 160, setter(model_, &MarkdownConfig::theme)), "theme");
    row("md.code_theme", described("md.code_theme_desc"),
        choicePicker(codeThemes, section.codeTheme, 160, setter(model_, &MarkdownConfig::codeTheme)), "codeTheme");
    row("md.appearance", described("md.appearance_desc"),
        choicePicker(labelledCases(markdownAppearanceCases, "appearance", model_.language()),
                     section.appearance, 160, setter(model_, &MarkdownConfig::appearance)),
        "appearance");
    row("md.font", described("md.font_desc"),
        choicePicker(labelledCases(markdownFontCases, "font", model_.language()), section.font, 160,
                     setter(model_, &MarkdownConfig::font)),
        "font");
    row("md.font_size", described("md.font_size_desc"),
        choicePicker(pointSizes(MarkdownConfig::fontSizes), section.fontSize, 120,
                     setter(model_, &MarkdownConfig::fontSize)),
        "fontSize");
    std::vector<Choice<double>> lineHeights;
    for (double height : MarkdownConfig::lineHeights)
        lineHeights.push_back({height, lineHeightLabel(height)});
    row("md.line_height", described("md.line_height_desc"),
        choicePicker(lineHeights, section.lineHeight, 120, setter(model_, &MarkdownConfig::lineHeight)),
        "lineHeight");
    std::vector<Choice<qint64>> widths = pointSizes(MarkdownConfig::widths);
    for (Choice<qint64>& width : widths) {
        if (width.value == 0)
            width.label = text("common.window_width");
    }
    row("md.width", described("md.width_desc"),
        choicePicker(widths, section.width, 160, setter(model_, &MarkdownConfig::width)), "width");
    row("md.custom_css", QStringLiteral("~/.config/velto/markdown/"), stylesheetControl(section), "stylesheetRow");
    auto* breaks = new ToggleSwitch;
    breaks->setChecked(section.breaks);
    connect(breaks, &QAbstractButton::clicked, this, [this](bool on) {
        model_.updateMarkdown([on](MarkdownConfig& markdown) { markdown.breaks = on; });
    });
    row("md.breaks", described("md.breaks_desc"), breaks, "breaks");
    return controls;
}

QWidget* MarkdownPane::stylesheetControl(const MarkdownConfig& section) {
    auto* control = new QWidget;
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    std::vector<Choice<QString>> names{{QString(), text("md.none")}};
    if (!model_.markdownStylesheets().isEmpty())
        names.push_back(Choice<QString>::divider());
    for (const QString& name : model_.markdownStylesheets())
        names.push_back({name, name});
    QComboBox* picker = choicePicker(names, section.stylesheet, 130, setter(model_, &MarkdownConfig::stylesheet));
    picker->setObjectName(QStringLiteral("stylesheet"));
    line->addWidget(picker, 0, Qt::AlignVCenter);
    auto* open = new QPushButton(text("md.open_folder"), control);
    open->setObjectName(QStringLiteral("openFolder"));
    connect(open, &QPushButton::clicked, this, [this] { model_.openStylesheetsFolder(); });
    line->addWidget(open, 0, Qt::AlignVCenter);
    auto* reload = new QPushButton(text("md.reload"), control);
    reload->setObjectName(QStringLiteral("reload"));
    connect(reload, &QPushButton::clicked, this, [this] { model_.refreshMarkdown(); });
    line->addWidget(reload, 0, Qt::AlignVCenter);
    return control;
}

SettingsPage markdownSettingsPage(HTMLPreviewLoader previews) {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("markdown"));
    page.makePane = [previews](SettingsModel& model) -> QWidget* { return new MarkdownPane(model, previews); };
    return page;
}

} // namespace velto
