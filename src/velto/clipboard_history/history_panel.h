#pragma once

#include "platform/desktop_entries.h"
#include "velto/clipboard_history/clip_item.h"
#include "velto/clipboard_history/history_panel_keys.h"
#include "velto/config/clipboard_config.h"
#include "velto/theme/work_screen.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPoint;
class QSettings;
class QWidget;

namespace velto {

class Clock;
class HistoryList;
class ThemeManager;

// The floating window in which the user finds an earlier clipboard entry and uses it: a search field, a
// filter between every entry and the dictations, the list, a status line about the selected entry and the
// key hints. It never touches the store or the pasteboard: every choice goes to the callbacks, and the
// controller hands it the list to show. Built anew at each opening; it takes the keyboard focus while open,
// and closes when it loses it. Main thread only.
class HistoryPanel final {
public:
    using Action = HistoryAction;

    // `defaults` keeps where the user last left the panel; `clock` dates the ages; `screens` tells the
    // visible part of each screen.
    HistoryPanel(ThemeManager& theme, QSettings& defaults, const Clock& clock,
                 const WorkScreen& screens = WorkScreen::underThePointer());
    ~HistoryPanel();
    HistoryPanel(const HistoryPanel&) = delete;
    HistoryPanel& operator=(const HistoryPanel&) = delete;

    // The user chose an entry; the panel has closed already.
    std::function<void(const ClipItem&, Action)> onUse = [](const ClipItem&, Action) {};
    std::function<void(const ClipItem&)> onDelete = [](const ClipItem&) {};
    std::function<void(const ClipItem&)> onTogglePin = [](const ClipItem&) {};
    // Where a picture entry's file is.
    std::function<std::optional<QUrl>(const ClipItem&)> imageURL = [](const ClipItem&) {
        return std::optional<QUrl>();
    };
    // The desktop entry of a source application, which names it and gives its icon; nothing while the
    // entries are not known. See applicationsRead().
    std::function<std::optional<DesktopEntry>(const QString& applicationId)> applicationEntry =
        [](const QString&) { return std::optional<DesktopEntry>(); };
    // The panel closed: by Escape, by use or by close() (`giveFocusBack` true), or because another window
    // took the focus (false).
    std::function<void(bool giveFocusBack)> onClosed = [](bool) {};

    // Shows `items` (pinned first, then newest first) with every entry and no search, the first row
    // selected. Without `canPaste` choosing an entry copies it only.
    void open(std::vector<ClipItem> items, PanelPosition position, bool canPaste);
    // A new list while open, keeping the selected entry; nothing while closed.
    void update(std::vector<ClipItem> items);
    void close();
    // The desktop entries came in or changed: an open panel shows its applications' icons and names again.
    void applicationsRead();
    bool isOpen() const { return ui_ != nullptr; }

    // While open, for tests and the controller: the window, and what it shows.
    QWidget* window() const;
    const HistoryList* list() const;
    bool canPaste() const { return canPaste_; }

    // An item of a row's context menu.
    struct MenuItem {
        enum class Kind { paste, pastePlain, copy, togglePin, remove };
        QString title;
        Kind kind = Kind::copy;
        bool enabled = true;
        bool separator = false;
    };
    // The context menu of the row that shows `item`.
    static std::vector<MenuItem> menuItems(const ClipItem& item, bool canPaste);

private:
    class Views;

    bool handleKey(const PanelKey& key, bool composing);
    void use(const ClipItem& item, Action action);
    void useRow(int row, Action action);
    void showMenu(const QPoint& at);
    void runMenuItem(const ClipItem& item, MenuItem::Kind kind);
    void closeView(bool giveFocusBack);
    void refresh();
    void remember();

    ThemeManager& theme_;
    QSettings& defaults_;
    const Clock& clock_;
    const WorkScreen& screens_;
    std::unique_ptr<Views> ui_;
    bool canPaste_ = true;
};

} // namespace velto
