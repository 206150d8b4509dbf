#pragma once

#include "velto/polish/text_diff.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace velto {

class BoxEditor;
class ThemeManager;
class VisualEffectView;
class WorkScreen;

// The small floating editor of text polish: a themed panel at the top centre of the screen with a status
// line, a plain-text editor and a key hint. The user types or edits a text and presses Return to have it
// polished; while the request runs the box is busy; a word diff of the result waits there for Return or
// Escape. X11 has no window that takes the keys without becoming the active one, and input methods need the
// focus, so the box takes the focus while it is open. The panel is built anew on each opening and so shows
// the overlay look current at that moment; the editor, and what was typed into it, lives as long as the box.
// Main thread only.
class FloatingBox final {
public:
    enum class Mode { edit, busy, diff };

    static constexpr QSize panelSize{620, 190};
    static const QString editHint;
    static const QString diffHint;

    // The box opens on the screen where the user works, as `screens` finds it.
    FloatingBox(ThemeManager& theme, const WorkScreen& screens);
    ~FloatingBox();
    FloatingBox(const FloatingBox&) = delete;
    FloatingBox& operator=(const FloatingBox&) = delete;

    // Return in edit mode, with the editor's whole text.
    std::function<void(const QString& text)> onSubmit;
    // Escape in edit or busy mode.
    std::function<void()> onCancel;
    // Return in diff mode.
    std::function<void()> onAccept;
    // Escape in diff mode.
    std::function<void()> onReject;

    // Shows the panel (built if it is closed) with `text` for editing and the status, places it and gives
    // the editor the focus. On an open box it only refreshes content, place and focus.
    void open(const QString& text, const QString& status);
    // Edit mode with the status and the edit hint; a given text replaces the editor's content, caret at its
    // end; without one the editor keeps what it holds.
    void showEditing(const std::optional<QString>& text, const QString& status);
    // Busy mode: the text stays and cannot be changed; only Escape acts.
    void showBusy(const QString& status, const QString& hint);
    // Diff mode: the editor shows the pieces, added ones green on a light green ground and removed ones red
    // and struck through, and cannot be changed.
    void showDiff(const std::vector<TextDiff::Segment>& segments, const QString& status);
    // Hides and drops the panel and empties the editor; the mode stays until the next opening.
    void close();

    bool isOpen() const { return panel_ != nullptr; }
    Mode mode() const { return mode_; }
    // The editor's text exactly as typed: line breaks as line feeds, no-break spaces kept.
    QString text() const;
    QString status() const;
    QString hint() const;
    // The shown window; null while closed.
    QWidget* panel() const { return panel_.get(); }
    QPlainTextEdit& editor() const;

    // Where the panel's top-left corner goes on a screen with this visible area (what the panels leave of
    // it): centred, its top 50 below the area's top.
    static QPoint placement(const QRect& visibleArea);

private:
    void setMode(Mode mode);
    // Replaces the editor's content without leaving a step to undo.
    void replaceContent(const std::function<void()>& change);
    void makePanel();
    // The status line above the text and the hint below it.
    void showLines(const QString& status, const QString& hint);
    void layOut();
    void place();

    ThemeManager& theme_;
    const WorkScreen& screens_;
    std::unique_ptr<QWidget> panel_;
    // The panel's background, owned by the panel.
    VisualEffectView* content_ = nullptr;
    std::unique_ptr<BoxEditor> editor_;
    std::unique_ptr<QLabel> status_;
    std::unique_ptr<QLabel> hint_;
    Mode mode_ = Mode::edit;
};

} // namespace velto
