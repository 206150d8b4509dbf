#include "settings_view_fixture.h"

#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"

#include <QLayout>

namespace velto {
namespace {

using SettingControlsTest = SettingsModelTest;

TEST_F(SettingControlsTest, SectionTitleIsShownUpperCased) {
    makeModel();
    SettingSection section(QStringLiteral("Startup & config"));
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("STARTUP & CONFIG"));
}

TEST_F(SettingControlsTest, RowShowsHelpIconOnlyForANonEmptyDescription) {
    makeModel();
    struct Case {
        std::optional<QString> description;
        bool icon;
    };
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
    section.layout()->activate();
    for (SettingRow* row : {first, last}) {
        const QFrame* line = row->findChild<QFrame*>(QStringLiteral("hairline"));
        ASSERT_TRUE(line);
        row->layout()->activate();
        EXPECT_EQ(line->geometry().bottom(), row->height() - 1);
    }
}

} // namespace
} // namespace velto
