// Every page the agent's settings window registers, in every interface language, at the window's minimum
// width and as tall as the page: a screenshot for a person to look at, and the check that nothing shown is
// cut, elided or scrolled sideways and that every pop-up list shows its items whole.
#include "velto/app/agent_settings_pages.h"
#include "velto/settings/views/detail_container_view.h"

#include "layout_faults.h"
#include "settings_view_fixture.h"
#include "support/fake_focused_application.h"
#include "support/screenshots.h"

#include <QScrollArea>

#include <string>
#include <vector>

namespace velto {
namespace {

std::vector<std::string> registeredTabIds() {
    std::vector<std::string> ids;
    const test::FakeFocusedApplication applications;
    const SettingsPages pages = agentSettingsPages({}, applications);
    for (const SettingsPage& page : pages.all())
        ids.push_back(page.tabId.toStdString());
    return ids;
}

class SettingsPageLayout : public SettingsViewTest, public ::testing::WithParamInterface<std::string> {
protected:
    test::FakeFocusedApplication applications;

    SettingsPageLayout() {
        pages = agentSettingsPages({}, applications);
        // Every tab in the sidebar, so that every tab label is checked too.
        fakes.defaults.setValue(QStringLiteral("enableDeveloperTabs"), true);
    }

    // Makes the window as tall as the sidebar and the whole pane need, so that nothing scrolls.
    void fitHeight() {
        for (int round = 0; round < 3; ++round) {
            // The pane is rebuilt on a change of language: the scroll area is found anew once the old is gone.
            auto* scroll = find<QScrollArea>(QStringLiteral("paneScroll"));
            ASSERT_TRUE(scroll);
            const QWidget* body = scroll->widget();
            const int width = scroll->viewport()->width();
            const int wanted = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
            const int missing = wanted - scroll->viewport()->height();
            if (missing <= 0)
                return;
            view->resize(SettingsView::minimumSize.width(), view->height() + missing);
        }
    }
};

TEST_P(SettingsPageLayout, FitsTheMinimumWidthInEveryLanguage) {
    const QString tabId = QString::fromStdString(GetParam());
    makeModel().setTab(tabId);
    makeView();
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        const QString languageTag = rawName(language.value);
        SCOPED_TRACE(languageTag.toStdString());
        model->setLanguage(language.value);
        view->resize(SettingsView::minimumSize);
        fitHeight();
        settle();
        ASSERT_EQ(view->detail()->page()->tabId, tabId);
        EXPECT_TRUE(view->grab().save(test::screenshotPath(QStringLiteral("settings-%1-%2").arg(tabId, languageTag))));
        QStringList faults = test::layoutFaults(view.get());
        if (view->width() != SettingsView::minimumSize.width())
            faults << QStringLiteral("the content asks for a wider window");
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RegisteredPages, SettingsPageLayout, ::testing::ValuesIn(registeredTabIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace velto
