/*
 * Checks the parts a settings page is built from, each on its own and without the settings view
 * around it: the spoken name of a picker, the title of a section, and a row's help icon, hairline
 * and placement of its control. Wherever a section or row is built, makeModel runs first, because
 * a row is given the model. The tests that measure geometry must have the layouts run before they
 * read a position, either by activating them by hand or by showing a window.
 */
#include "settings_view_fixture.h"

#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"

#include "support/accessibility_walk.h"

#include <QComboBox>
#include <QLayout>

namespace velto {
namespace {

using SettingControlsTest = SettingsModelTest;

// A picker is named by a label of its own, which says an "&" of its name too, rather than take it for the mark
// of a shortcut key.
TEST_F(SettingControlsTest, APickerIsNamedByItsWholeName) {
    QWidget row;
    auto* picker = new QComboBox(&row);
    picker->addItem(QStringLiteral("Off"));
    nameControl(picker, QStringLiteral("Voiceprint & Acoustic Disguise"));
    row.show();
    // Reads the controls anew at each call, as "role: name". Comparing the whole list also proves
    // that the row offers exactly one control and that the label naming it is not counted as
    // another.
    const auto spoken = [&row] {
        QStringList names;
        for (const test::AccessibleControl& control : test::accessibleControls(row))
            names << control.role + ": " + control.name;
        return names;
    };
    EXPECT_EQ(spoken(), QStringList{"combo box: Voiceprint & Acoustic Disguise"});
    // Naming the same picker a second time has to replace the first name: the list must still hold
    // one entry, with the new text.
    nameControl(picker, QStringLiteral("Pitch & Tempo"));
    EXPECT_EQ(spoken(), QStringList{"combo box: Pitch & Tempo"});
}

TEST_F(SettingControlsTest, SectionTitleIsShownUpperCased) {
    makeModel();
    SettingSection section(QStringLiteral("Startup & config"));
    // The title is compared as the label stores it, so the "&" must stay single there and not be
    // doubled to escape it.
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("STARTUP & CONFIG"));
}

TEST_F(SettingControlsTest, RowShowsHelpIconOnlyForANonEmptyDescription) {
    makeModel();
    struct Case {
        std::optional<QString> description;
        bool icon;
    };
    // No description and an empty one are different values of the optional, and both must leave
    // the icon out.
    const Case cases[] = {{std::nullopt, false}, {QString(), false}, {QStringLiteral("Why"), true}};
    for (const Case& c : cases) {
        SettingRow row(*model, QStringLiteral("Title"), c.description, new QLabel(QStringLiteral("x")));
        EXPECT_EQ(row.findChild<HelpIcon*>() != nullptr, c.icon);
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QStringLiteral("Title"));
    }
}

TEST_F(SettingControlsTest, EveryRowEndsInAHairlineTheLastOneToo) {
    makeModel();
    SettingSection section(QStringLiteral("group"));
    auto* first = new SettingRow(*model, QStringLiteral("One"), std::nullopt, nullptr);
    auto* last = new SettingRow(*model, QStringLiteral("Two"), std::nullopt, nullptr);
    section.add(first);
    section.add(last);
    section.resize(400, 200);
    // Nothing is shown here, so the layouts are run by hand, from the outside in: the section's
    // gives each row its height, and only then can the row's own layout put the hairline at the
    // end of that height.
    section.layout()->activate();
    for (SettingRow* row : {first, last}) {
        const QFrame* line = row->findChild<QFrame*>(QStringLiteral("hairline"));
        ASSERT_TRUE(line);
        row->layout()->activate();
        // The bottom of a QRect is its top plus its height less one, so a line that ends with the
        // row has its bottom at height - 1.
        EXPECT_EQ(line->geometry().bottom(), row->height() - 1);
    }
}

TEST_F(SettingControlsTest, RowPutsItsControlUnderItsTitleOnlyWhereTheyDoNotFitSideBySide) {
    makeModel();
    struct Case {
        const char* name;
        int width;
        int controlWidth;
        bool sideBySide;
        bool titleWraps;
    };
    // A control 200 wide leaves 320 for the title in a row of 520, but only 100 in a row of 300,
    // so there it moves below. At 90 the title does not fit on one line even with the whole width
    // to itself.
    const Case cases[] = {
        {"room for both", 520, 200, true, false},
        {"too narrow for both", 300, 200, false, false},
        {"too narrow for the title", 90, 80, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = new QWidget;
        control->setFixedSize(c.controlWidth, 22);
        // Shown in a window without a layout, so that the layouts of the widgets inside the row place their
        // children too.
        QWidget window;
        window.resize(600, 200);
        auto& row = *new SettingRow(*model, QStringLiteral("Start recording with"), QStringLiteral("Why"), control, &window);
        // No layout sizes the row, so its height is asked for at the width under test; a stacked
        // or wrapped row needs more of it than one on a single line.
        row.resize(c.width, row.heightForWidth(c.width));
        window.show();
        QCoreApplication::processEvents();
        const auto* title = row.findChild<QLabel*>(QStringLiteral("rowTitle"));
        // Both areas are mapped to the row's coordinates, because the title and the control may
        // lie inside widgets of the row and their own positions would not compare.
        const QRect titleArea(title->mapTo(&row, QPoint()), title->size());
        const QRect controlArea(control->mapTo(&row, QPoint()), control->size());
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        // With the greatest width a widget can have, the text takes a single line; a title higher
        // than that has wrapped.
        EXPECT_EQ(title->height() > title->heightForWidth(QWIDGETSIZE_MAX), c.titleWraps);
        if (c.sideBySide) {
            // At the right end, centred on the title's line.
            EXPECT_EQ(controlArea.right(), row.width() - 1);
            // The centre of a QRect is rounded to a whole point, so two areas centred on the same
            // line may differ by one.
            EXPECT_NEAR(controlArea.center().y(), titleArea.center().y(), 1);
        } else {
            EXPECT_EQ(controlArea.left(), 0);
            EXPECT_GT(controlArea.top(), titleArea.bottom());
        }
        // Nothing leaves the row, the hairline stays last.
        EXPECT_LE(controlArea.bottom(), row.findChild<QFrame*>(QStringLiteral("hairline"))->geometry().top());
        EXPECT_LE(controlArea.right(), row.width() - 1);
    }
}

} // namespace
} // namespace velto
