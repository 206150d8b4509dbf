// The layout check finds what a person would see cut off, and nothing on a window where everything fits.
#include "layout_faults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

// Serves both sides of the test: in the first case it is an item that must be shown whole, as the
// combo box there keeps its own width, and in the narrow cases it is the text that 60 or 80 points
// cannot hold.
const QString longText = QStringLiteral("A text far too long for the width it is given here");

// One window to check. The fault is a fragment to be found somewhere in the reported lines; null
// means that no line may be reported at all.
struct Planted {
    const char* what;
    // Adds its widgets to the window's layout, which makes them children of the window, so they
    // are deleted with it at the end of the round.
    std::function<void(QVBoxLayout* column)> plant;
    const char* fault;
};

TEST(LayoutFaults, FindsEveryPlantedCutAndNothingWhereAllFits) {
    const Planted cases[] = {
        {"everything fits",
         [](QVBoxLayout* column) {
             column->addWidget(new QLabel(QStringLiteral("Short")));
             auto* list = new QComboBox;
             // The first item stays the current one, so the long text is tested through the opened
             // list and not as the text of the closed box.
             list->addItems({QStringLiteral("One"), longText});
             column->addWidget(list);
         },
         nullptr},
        {"a narrow label",
         [](QVBoxLayout* column) {
             auto* label = new QLabel(longText);
             label->setFixedWidth(60);
             column->addWidget(label);
         },
         "needs"},
        {"a narrow button",
         [](QVBoxLayout* column) {
             auto* button = new QPushButton(longText);
             button->setFixedWidth(60);
             column->addWidget(button);
         },
         "needs"},
        {"a label pushed out of its parent",
         [](QVBoxLayout* column) {
             auto* frame = new QWidget;
             frame->setFixedSize(100, 30);
             auto* label = new QLabel(QStringLiteral("Label"), frame);
             // The label starts at 80 in a frame 100 wide, so at most 20 columns of it can be
             // seen. Clipping is looked at only for a widget whose own size is enough, so the
             // label itself must not be too small for its text.
             label->move(80, 0);
             column->addWidget(frame);
         },
         "clipped"},
        {"a pop-up list narrower than its current text",
         [](QVBoxLayout* column) {
             auto* list = new QComboBox;
             list->addItem(longText);
             list->setFixedWidth(80);
             column->addWidget(list);
         },
         "needs"},
        {"a scroll area wider inside than out",
         [](QVBoxLayout* column) {
             auto* scroll = new QScrollArea;
             auto* wide = new QWidget;
             wide->setMinimumWidth(2000);
             scroll->setWidget(wide);
             // The content is stretched to the viewport but never below its minimum of 2000, so it
             // stays wider than the 400 wide window and leaves the bar a range to scroll.
             scroll->setWidgetResizable(true);
             column->addWidget(scroll);
         },
         "scrolls sideways"},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.what);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        planted.plant(column);
        window.resize(400, 300);
        window.show();
        // The layout has placed the widgets only once the window is shown; sizes read earlier
        // would not be those a person sees.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QStringList faults = layoutFaults(&window);
        // Other faults beside the planted one are accepted, since a single cut may be reported in
        // more than one way.
        if (planted.fault)
            EXPECT_TRUE(!faults.isEmpty() && faults.join(u'\n').contains(QLatin1String(planted.fault)))
                << faults.join(u'\n').toStdString();
        else
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace velto::test
