// The history panel's window on the offscreen platform: keys reach the list through the search field, and
// choices reach the callbacks.
#include "velto/clipboard_history/history_panel.h"

#include "support/accessibility_walk.h"
#include "support/expected_messages.h"
#include "support/manual_scheduler.h"
#include "velto/clipboard_history/entry_icons.h"
#include "velto/clipboard_history/history_list.h"
#include "velto/clipboard_history/history_panel_text.h"
#include "velto/theme/theme_manager.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

ClipItem entry(QString id, QString text, bool pinned = false) {
    ClipItem item;
    item.id = std::move(id);
    item.text = std::move(text);
    item.length = item.text.size();
    item.pinned = pinned;
    return item;
}

// Presses a key in the focused search field, as the window system delivers it.
void press(HistoryPanel& panel, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {},
           quint32 keycode = 0) {
    auto* field = panel.window()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0, text);
    QApplication::sendEvent(field, &event);
}

class HistoryPanelTest : public ::testing::Test {
protected:
    HistoryPanelTest() {
        panel.onUse = [this](const ClipItem& item, HistoryAction action) {
            used.emplace_back(item.id, action);
        };
        panel.onDelete = [this](const ClipItem& item) { deleted << item.id; };
        panel.onTogglePin = [this](const ClipItem& item) { pinned << item.id; };
    }

    // The offscreen display cannot activate the panel it shows.
    const test::ExpectMessages offscreen{{"does not support raise()"}};
    QTemporaryDir temporary;
    QSettings defaults{temporary.filePath("defaults.ini"), QSettings::IniFormat};
    ThemeManager theme;
    test::ManualScheduler scheduler;
    HistoryPanel panel{theme, defaults, scheduler.clock()};
    std::vector<std::pair<QString, HistoryAction>> used;
    QStringList deleted;
    QStringList pinned;
    const std::vector<ClipItem> items{entry("A", "alpha", true), entry("B", "beta"), entry("C", "gamma")};
};

TEST_F(HistoryPanelTest, KeysSearchMoveAndUse) {
    panel.open(items, PanelPosition::center, true);
    ASSERT_TRUE(panel.isOpen());
    EXPECT_TRUE(panel.window()->isVisible());

    press(panel, Qt::Key_Down);
    EXPECT_EQ(panel.list()->selectedRow(), 1);
    press(panel, Qt::Key_P, Qt::AltModifier, "p");
    press(panel, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(pinned, QStringList{"B"});
    EXPECT_EQ(deleted, QStringList{"B"});
    // ⌘5 with three rows does nothing and keeps the panel open.
    press(panel, Qt::Key_5, Qt::ControlModifier, "5", 14);
    EXPECT_TRUE(panel.isOpen());

    // Typing searches; Tab switches to the dictations; Escape clears the search, then closes.
    press(panel, Qt::Key_G, {}, "g");
    EXPECT_EQ(panel.list()->shown().size(), 1u);
    press(panel, Qt::Key_Tab);
    EXPECT_EQ(panel.list()->filter(), HistoryList::Filter::voice);
    press(panel, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(panel.list()->filter(), HistoryList::Filter::all);
    press(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel.isOpen());
    EXPECT_EQ(panel.list()->query(), "");
    EXPECT_EQ(panel.list()->shown().size(), 3u);

    // ⌘2 on the main row (X keycode 11) pastes the second row, on any layout.
    press(panel, Qt::Key_Eacute, Qt::MetaModifier, "é", 11);
    EXPECT_FALSE(panel.isOpen());
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], std::make_pair(QString("B"), HistoryAction::paste));

    panel.open(items, PanelPosition::center, false);
    press(panel, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(used.back(), std::make_pair(QString("A"), HistoryAction::copy));
    panel.open(items, PanelPosition::center, true);
    press(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(used.size(), 2u);
}

TEST_F(HistoryPanelTest, UpdatesKeepTheSelectionAndClosedPanelsIgnoreThem) {
    panel.update(items);
    EXPECT_EQ(panel.list(), nullptr);
    panel.open(items, PanelPosition::top, true);
    press(panel, Qt::Key_PageDown);
    EXPECT_EQ(panel.list()->selectedRow(), 2);
    panel.update({items[0], items[1]});
    EXPECT_EQ(panel.list()->selected()->id, "B");
}

TEST_F(HistoryPanelTest, AStatusLineThatDoesNotFitEndsInAnEllipsisAndEveryHintShowsWhole) {
    ClipItem item = entry("A", "alpha", true);
    item.app = QStringLiteral("org.example.AnApplicationWithAVeryLongNameThatNoStatusLineHasRoomFor");
    panel.open({item}, PanelPosition::center, true);
    ASSERT_TRUE(panel.isOpen());
    QApplication::processEvents();
    const auto shown = [&](const QString& start) -> QLabel* {
        for (QLabel* label : panel.window()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(start))
                return label;
        return nullptr;
    };
    const QLabel* status = shown(QStringLiteral("Pinned · "));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());

    // At the panel's width, and narrower: the hints take as many lines as they need, each hint whole on one.
    for (const int width : {560, 380}) {
        SCOPED_TRACE(width);
        panel.window()->resize(width, panel.window()->height());
        QApplication::processEvents();
        const QLabel* hint = shown(QStringLiteral("Tab"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), HistoryPanelText::hintLine(true));
        EXPECT_GE(hint->contentsRect().height(), hint->heightForWidth(hint->width()));
        for (const QString& one : hint->text().split(QStringLiteral("    ")))
            EXPECT_LE(hint->fontMetrics().horizontalAdvance(one), hint->contentsRect().width()) << one.toStdString();
    }
}

// A screen reader finds the panel, its search field and its list by name, each entry by its text and a
// pinned one as pinned, and hears the status line of each entry the keys choose.
// The desktop entries are read away from the panel, and may come in while it is open: until then a row shows
// its application's identifier and the generic icon, then the entry's name and icon.
TEST_F(HistoryPanelTest, TheApplicationsNameAndIconFollowTheDesktopEntriesAsTheyComeIn) {
    bool read = false;
    QStringList asked;
    panel.applicationEntry = [&](const QString& applicationId) -> std::optional<DesktopEntry> {
        asked << applicationId;
        if (!read)
            return std::nullopt;
        return DesktopEntry{QStringLiteral("Editor"), QStringLiteral("text-editor")};
    };
    ClipItem item = entry("A", "alpha");
    item.app = QStringLiteral("org.example.Editor");
    panel.open({item}, PanelPosition::center, true);
    QApplication::processEvents();
    const auto status = [&] {
        for (const QLabel* label : panel.window()->findChildren<QLabel*>())
            if (label->accessibleName().endsWith(QStringLiteral("5 chars")))
                return label->accessibleName();
        return QString();
    };
    EXPECT_TRUE(status().startsWith(QStringLiteral("org.example.Editor · "))) << status().toStdString();
    const qsizetype before = asked.size();
    EXPECT_GE(before, 2) << "the row's icon and the status line's name";

    read = true;
    panel.applicationsRead();
    QApplication::processEvents();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Editor · "))) << status().toStdString();
    EXPECT_GE(asked.size(), before + 2) << "the icon is looked up again, not kept from before";
}

TEST_F(HistoryPanelTest, AScreenReaderNamesThePanelItsFieldAndEachEntry) {
    test::AccessibilityEvents bus;
    panel.open(items, PanelPosition::center, true);
    QApplication::processEvents();
    QWidget& window = *panel.window();
    const test::AccessibleControl top = test::accessibleNodes(window).at(0);
    EXPECT_EQ(top.role + ": " + top.name, "frame: Clipboard History");
    EXPECT_EQ(test::unnamedControls(window), QStringList());
    const auto read = [&] {
        QStringList names;
        for (const test::AccessibleControl& node : test::accessibleNodes(window))
            names << node.role + ": " + node.name +
                         (node.role == "list item" && !node.description.isEmpty() ? " / " + node.description : QString());
        return names;
    };
    const QStringList names = read();
    for (const QString& shown : {QStringLiteral("text: Search clipboard history"),
                                 QStringLiteral("list: Clipboard entries"), QStringLiteral("list item: alpha / Pinned"),
                                 QStringLiteral("list item: beta")})
        EXPECT_TRUE(names.contains(shown)) << shown.toStdString() << " in " << names.join(", ").toStdString();
    const QStringList firstStatus = names.filter(QRegularExpression("^status bar: .+"));
    ASSERT_EQ(firstStatus.size(), 1) << names.join(", ").toStdString();

    press(panel, Qt::Key_Down);
    const QStringList secondStatus = read().filter(QRegularExpression("^status bar: .+"));
    ASSERT_EQ(secondStatus.size(), 1);
    ASSERT_NE(secondStatus, firstStatus);
    const auto announced = [](QString status) { return status.replace("status bar: ", "show: status bar "); };
    const QStringList statusEvents = bus.seen().filter(QStringLiteral("show: status bar"));
    EXPECT_TRUE(statusEvents.contains(announced(firstStatus[0]))) << statusEvents.join(u'\n').toStdString();
    EXPECT_EQ(statusEvents.value(statusEvents.size() - 1), announced(secondStatus[0]));
}

// A dictation's symbol on the selected row stands out from the selection's colour it is drawn on.
TEST_F(HistoryPanelTest, TheSelectedRowsIconStandsOutFromTheSelection) {
    ClipItem voice = entry("V", "spoken words");
    voice.kind = ClipKind::voice;
    panel.open({voice, entry("B", "beta")}, PanelPosition::center, true);
    QApplication::processEvents();
    auto* table = panel.window()->findChild<QListView*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(panel.list()->selectedRow(), 0);
    const QImage rows = table->viewport()->grab().toImage();
    const QRect row = table->visualRect(table->model()->index(0, 0));
    // The selection as drawn, left of the icon; the icon's box begins 10 pixels into the row.
    const QColor selection = rows.pixelColor(row.left() + 6, row.center().y());
    const int iconLeft = row.left() + 10;
    // The pixels of the icon box far from the selection's colour.
    int standingOut = 0;
    for (int y = row.top(); y <= row.bottom() && y < rows.height(); ++y) {
        for (int x = iconLeft; x < iconLeft + EntryIcons::iconBoxWidth && x < rows.width(); ++x) {
            const QColor shown = rows.pixelColor(x, y);
            const int distance = std::abs(shown.red() - selection.red()) +
                                 std::abs(shown.green() - selection.green()) + std::abs(shown.blue() - selection.blue());
            standingOut += distance > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(standingOut, 20) << "the symbol vanishes into the selection";
}

// The Control-digit labels of the first nine rows are drawn whole, however wide the font draws them.
TEST_F(HistoryPanelTest, RowShortcutsAreDrawnWhole) {
    std::vector<ClipItem> many;
    for (int n = 0; n < 9; ++n)
        many.push_back(entry(QString::number(n), QString("entry %1").arg(n)));
    panel.open(many, PanelPosition::center, true);
    QApplication::processEvents();
    auto* table = panel.window()->findChild<QListView*>();
    ASSERT_NE(table, nullptr);
    const QImage rows = table->viewport()->grab().toImage();
    QFont font = QGuiApplication::font();
    font.setPointSizeF(11);
    const QFontMetrics metrics(font);
    // Below the first row, which the selection paints over.
    for (int row = 1; row < 9; ++row) {
        const QString label = QString("Ctrl+%1").arg(row + 1);
        SCOPED_TRACE(label.toStdString());
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        const auto inked = [&](int x) {
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (rows.pixel(x, y) != rows.pixel(rect.right(), y))
                    return true;
            return false;
        };
        // The label's ink: from the rightmost inked column leftwards, up to a gap wider than between its
        // letters.
        int right = rect.right();
        while (right > rect.left() && !inked(right))
            --right;
        int left = right;
        for (int x = right, gap = 0; x > rect.left() && gap < 5; --x) {
            gap = inked(x) ? 0 : gap + 1;
            if (gap == 0)
                left = x;
        }
        EXPECT_GE(right - left + 1, metrics.tightBoundingRect(label).width() - 1);
    }
}

TEST(HistoryPanelMenu, ItemsAndTheirState) {
    struct Case {
        const char* name;
        bool pinned;
        bool canPaste;
        QStringList titles;
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {"pasting allowed",
         false,
         true,
         {"Paste", "Paste as Plain Text", "Copy", "", "Pin", "Delete"},
         {true, true, true, true, true, true}},
        {"copy only, pinned",
         true,
         false,
         {"Paste", "Paste as Plain Text", "Copy", "", "Unpin", "Delete"},
         {false, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList titles;
        std::vector<bool> enabled;
        for (const HistoryPanel::MenuItem& item :
             HistoryPanel::menuItems(entry("A", "a", c.pinned), c.canPaste)) {
            titles << item.title;
            enabled.push_back(item.enabled);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(enabled, c.enabled);
    }
}

} // namespace
} // namespace velto
