#pragma once

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>
#include <QString>

namespace velto {

class HelpPopover;
class SettingsModel;

// The edge of a popover on which its arrow sits, pointing at the control that opened it.
enum class PopoverEdge { top, leading, bottom, trailing };

// A small information button that shows its text in a popover. At most one help popover is open in the
// window: the one whose text the model holds as its active help text, so icons with the same text open and
// close together.
class HelpIcon final : public QAbstractButton {
    Q_OBJECT

public:
    HelpIcon(SettingsModel& model, QString text, double size, PopoverEdge edge, QWidget* parent = nullptr);
    ~HelpIcon() override;

    bool isOpen() const;
    const QString& helpText() const { return text_; }
    // The open popover, or nothing.
    QWidget* popover() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The popover is shown only while its icon is.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    SettingsModel& model_;
    QString text_;
    double size_;
    PopoverEdge edge_;
    QPointer<HelpPopover> popover_;
    QMetaObject::Connection modelChanges_;
};

} // namespace velto
