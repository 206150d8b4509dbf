/*
 * Builds the tmux settings page from three sections: the shortcuts, the corner with its hints, and
 * the session with the state of the tmux binary. Controls are bound to fields of Config::tmuxPiP
 * through pairs of member pointers, so the sections copy no values by hand. Picking a corner or a
 * session also has the model refresh tmux, as showing the page does, and the active-session row
 * follows what the model then reports.
 */
#include "velto/tmux_pip/settings/tmux_pip_pane.h"

#include "velto/multiplexers/multiplexer.h"
#include "velto/settings/controls/shortcut_recorder_button.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>

namespace velto {

namespace {

// One shortcut row as data. The title and description are text keys, looked up only when the row
// is built, which lets the table be a compile-time constant. `field` points at the member of
// TmuxPiPConfig to bind, so a single loop can serve all rows, and `name` becomes the recorder's
// object name.
struct ShortcutRow {
    const char* title;
    const char* description;
    HotKeys::ID id;
    std::optional<Shortcut> TmuxPiPConfig::*field;
    const char* name;
};

constexpr std::array<ShortcutRow, 3> shortcutRows{{
    {"tmux.shortcut_toggle", "tmux.shortcut_toggle_desc", HotKeys::ID::tmuxPiPToggle, &TmuxPiPConfig::shortcutToggle,
     "shortcutToggle"},
    {"tmux.shortcut_next", "tmux.shortcut_next_desc", HotKeys::ID::tmuxNextWindow, &TmuxPiPConfig::shortcutNext,
     "shortcutNext"},
    {"tmux.shortcut_prev", "tmux.shortcut_prev_desc", HotKeys::ID::tmuxPrevWindow, &TmuxPiPConfig::shortcutPrev,
     "shortcutPrev"},
}};

// A choice of the corner or the session asks tmux for the active session again.
void refreshTmux(SettingsModel& model) {
    model.refreshTmux();
}

} // namespace

TmuxPiPPane::TmuxPiPPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {}, parent) {
    setObjectName(QStringLiteral("tmuxPiPPane"));
    rebuild();
}

// Asks again on each show event, so the page does not go on showing the session that was active
// when it was built.
void TmuxPiPPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refreshTmux();
}

void TmuxPiPPane::build(QVBoxLayout* column) {
    // The list is evaluated from left to right and added in that order, which is the order on the
    // page from top to bottom. The sections are created without a parent and get one through the
    // layout.
    for (QWidget* section : {shortcuts(), behaviour(), session()})
        column->addWidget(section);
}

QWidget* TmuxPiPPane::shortcuts() {
    auto* shortcuts = new SettingSection(text("tmux.sec_shortcuts"));
    for (const ShortcutRow& row : shortcutRows) {
        // The pair in braces is a path in two steps: the tmux part of the configuration, then the
        // optional shortcut within it.
        auto* recorder = new ShortcutRecorderButton(model_, row.id, {&Config::tmuxPiP, row.field}, text(row.title));
        recorder->setObjectName(QString::fromLatin1(row.name));
        shortcuts->add(new SettingRow(model_, text(row.title), text(row.description), recorder));
    }
    return shortcuts;
}

QWidget* TmuxPiPPane::behaviour() {
    auto* behaviour = new SettingSection(text("tmux.sec_behavior"));
    const std::vector<Choice<PiPCorner>> corners{
        {PiPCorner::topLeft, text("tmux.corner_tl")},
        {PiPCorner::topRight, text("tmux.corner_tr")},
        {PiPCorner::bottomLeft, text("tmux.corner_bl")},
        {PiPCorner::bottomRight, text("tmux.corner_br")},
    };
    QComboBox* corner = bindPicker<PiPCorner>(model_, "corner", corners, 140,
                                              {&Config::tmuxPiP, &TmuxPiPConfig::corner, refreshTmux});
    behaviour->add(new SettingRow(model_, text("tmux.corner"), text("tmux.corner_desc"), corner));

    // The hints are no setting, so they enter the section as a plain widget and not as a
    // SettingRow.
    auto* hints = new QWidget;
    auto* hintColumn = new QVBoxLayout(hints);
    hintColumn->setContentsMargins(0, 4, 0, 2);
    hintColumn->setSpacing(6);
    auto* title = new QLabel(text("tmux.hints_title"), hints);
    styleText(title, 12.5, QFont::Medium, Theme::textPrimary);
    hintColumn->addWidget(title);
    auto* content = new QLabel(hints);
    content->setObjectName(QStringLiteral("hints"));
    // Set explicitly, so that the label does not have to guess the format from the text. In the
    // text set below, escaping has to come before the newlines are replaced; the other way round,
    // the inserted break tags would be escaped too and appear as words.
    content->setTextFormat(Qt::RichText);
    content->setWordWrap(true);
    // 3.5 points between the lines; the text itself is plain, so it is escaped into the markup.
    content->setText(QStringLiteral("<div style=\"line-height: 150%\">") +
                     text("tmux.hints_content").toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                     QStringLiteral("</div>"));
    styleText(content, 11, QFont::Normal, Theme::textSecondary);
    hintColumn->addWidget(content);
    behaviour->add(hints);
    return behaviour;
}

QWidget* TmuxPiPPane::session() {
    auto* session = new SettingSection(text("tmux.sec_session"));
    QLineEdit* field = bindLineEdit<QString>(
        model_, "session", {&Config::tmuxPiP, &TmuxPiPConfig::session, refreshTmux}, plainText());
    field->setFixedWidth(140);
    // Shown only while the field is empty; it is a hint and is not stored as the session.
    field->setPlaceholderText(QStringLiteral("main"));
    session->add(new SettingRow(model_, text("tmux.session_target"), text("tmux.session_desc"), field));

    // Looked up once while the section is built, so the row keeps this answer until the section is
    // built again. The one result chooses the dot's colour, the label's colour and its wording,
    // which therefore agree.
    const bool found = locateBinary(MultiplexerKind::tmux, std::nullopt).has_value();
    const QColor colour = found ? Theme::accentGreen : Theme::textMuted;
    auto* status = new QWidget;
    auto* line = new QHBoxLayout(status);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new StatusDot(colour, 7), 0, Qt::AlignVCenter);
    auto* label = new QLabel(text(found ? "tmux.binary_found" : "tmux.binary_not_found"), status);
    label->setObjectName(QStringLiteral("binaryStatus"));
    styleText(label, 11.5, QFont::Normal, colour);
    line->addWidget(label, 0, Qt::AlignVCenter);
    session->add(new SettingRow(model_, text("tmux.binary_status"), std::nullopt, status));

    // Plain text: a session name is whatever its creator typed.
    QLabel* badge = plateLabel(QString(), Theme::bgBadge, std::nullopt, 5, QSize(7, 3));
    badge->setObjectName(QStringLiteral("activeSession"));
    badge->setTextFormat(Qt::PlainText);
    styleText(badge, 11.5, QFont::Medium, Theme::textPrimary, true);
    auto* active = new SettingRow(model_, text("tmux.session_active"), std::nullopt, badge);
    session->add(active);
    // Shown while tmux names an active session.
    follow(model_, active, {SettingsProperty::tmuxActiveSession}, [this, badge, active] {
        // Without a name the badge is emptied and the whole row hidden, title included. A name
        // that is present but empty would still show the row, since only the presence of a value
        // counts.
        const std::optional<QString>& name = model_.tmuxActiveSession();
        badge->setText(name.value_or(QString()));
        active->setVisible(name.has_value());
    });
    return session;
}

// Describes the page without building it: a pane is created when the lambda is called, a new one
// each time and without a parent, so the caller has to give it an owner.
SettingsPage tmuxPiPSettingsPage() {
    return settingsPage(QStringLiteral("tmux"),
                        [](SettingsModel& model) -> QWidget* { return new TmuxPiPPane(model); });
}

} // namespace velto

#include "moc_tmux_pip_pane.cpp"
