#pragma once

#include "velto/leader/leader_engine.h"
#include "velto/theme/velto_panel.h"

#include <QLabel>
#include <QPropertyAnimation>

namespace velto {

class ThemeManager;
class WorkScreen;

// A command's key, drawn as a rounded badge: green below the top level, in the look's badge colours above.
class KeyBadgeView final : public QWidget {
public:
    KeyBadgeView(ThemeManager& theme, QWidget* parent);
    const QString& key() const { return key_; }
    bool isSubmenu() const { return isSubmenu_; }
    void setKey(const QString& key);
    void setSubmenu(bool isSubmenu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
    QString key_;
    bool isSubmenu_ = false;
};

// One command of the panel: its badge and title, highlighted under the mouse, selected by a click released
// inside it.
class CommandRowView final : public QWidget {
public:
    CommandRowView(ThemeManager& theme, const LeaderCommand& command, bool isSubmenu,
                   std::function<void(const LeaderCommand&)> onSelect, QWidget* parent);
    const LeaderCommand& command() const { return command_; }
    const KeyBadgeView& badge() const { return *badge_; }
    const QLabel& label() const { return *label_; }
    // Gives the title the current look's colour and draws the badge again.
    void restyle();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
    LeaderCommand command_;
    std::function<void(const LeaderCommand&)> onSelect_;
    KeyBadgeView* badge_;
    QLabel* label_;
    bool hovered_ = false;
};

// The floating which-key panel of leader mode: a header naming the level with a hint on leaving, and the
// level's commands in two columns. It never takes the keyboard focus; rows can be clicked. Main thread only.
class LeaderMenuPanel final : public VeltoPanel, public LeaderMenu {
public:
    // The panel shows on the screen where the user works, as `screens` finds it.
    LeaderMenuPanel(ThemeManager& theme, const WorkScreen& screens);

    void show(const QString& title, bool isSticky, bool isSubmenu,
              const std::vector<LeaderCommand>& commands) override;
    void dismissPanel() override;
    void setOnSelectCommand(std::function<void(const LeaderCommand&)> onSelect) override;

    const QLabel& titleLabel() const { return *titleLabel_; }
    const QLabel& hintLabel() const { return *hintLabel_; }
    // The rows in the order they were shown: down the left column, then down the right one.
    std::vector<const CommandRowView*> rows() const;
    // Each show and each dismissal counts; a fade-out hides the panel only when nothing came after it.
    int dismissGeneration() const { return dismissGeneration_; }

protected:
    void lookChanged() override;

private:
    void fadeTo(double opacity, int milliseconds);
    // The header's texts in the current look's colours.
    void colourHeader();

    ThemeManager& theme_;
    const WorkScreen& screens_;
    QLabel* titleLabel_;
    QLabel* hintLabel_;
    QWidget* stack_;
    std::function<void(const LeaderCommand&)> onSelectCommand_;
    QPropertyAnimation fade_;
    int dismissGeneration_ = 0;
};

} // namespace velto
