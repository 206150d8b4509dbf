// The Markdown and JSON tabs with the real kits and the built web-view plugin.
#include "preview_settings_fixture.h"

#include "markdown_kit/markdown_assets.h"
#include "velto/previews/settings/json_pane.h"
#include "velto/previews/settings/live_preview_frame.h"
#include "velto/previews/settings/markdown_pane.h"
#include "velto/previews/settings/preview_labels.h"

#include "support/accessibility_walk.h"

#include <QComboBox>
#include <QRegularExpression>

namespace velto {
namespace {

QStringList items(const QComboBox* picker) {
    QStringList shown;
    for (int i = 0; i < picker->count(); ++i)
        shown << (picker->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" ? "—"
                                                                                                : picker->itemText(i));
    return shown;
}

class PreviewPanesTest : public PreviewSettingsTest {
protected:
    PreviewPanesTest() {
        pages.add(markdownSettingsPage(previews));
        pages.add(jsonSettingsPage(previews));
        fakes.markdownAssets = MarkdownAssets::locate();
    }
    // Opens the tab in English with the model's readings taken, as the window does.
    void open(const char* tab) {
        ASSERT_TRUE(webEnginePrepared);
        ASSERT_TRUE(fakes.markdownAssets) << "the Markdown resources are built";
        makeModel().setTab(QString::fromLatin1(tab));
        model->setLanguage(AppLanguage::en);
        model->reload();
        makeView();
    }
    // The shown preview's web view, once it has been made and has loaded a page; null when it does not.
    QWebEngineView* loadedPreview() {
        auto* frame = find<LivePreviewFrame>(QStringLiteral("livePreview"));
        if (!frame || !QTest::qWaitFor([frame] { return frame->view() != nullptr; }, waitMs))
            return nullptr;
        QWebEngineView* web = frame->view()->findChild<QWebEngineView*>();
        if (!web)
            return nullptr;
        // The view starts on an empty page of its own.
        const auto loaded = [&] {
            return web->url().scheme() == "velto-preview" && !web->page()->isLoading();
        };
        if (!QTest::qWaitFor(loaded, waitMs))
            return nullptr;
        return web;
    }
    QComboBox* picker(const char* name) { return find<QComboBox>(QString::fromLatin1(name)); }
    void choose(const char* name, const QString& label) {
        QComboBox* shown = picker(name);
        ASSERT_TRUE(shown) << name;
        const int index = shown->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        emit shown->activated(index);
    }
};

// Making the web view loads the plugin, which can take seconds the first time: the page is drawn first, and
// its preview follows.
TEST_F(PreviewPanesTest, ThePageIsDrawnBeforeItsPreviewIsMade) {
    // The first drawing of the page's first picker and the coming of the web view, in their order.
    class Order final : public QObject {
    public:
        QStringList seen;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("theme") &&
                !seen.contains("page drawn"))
                seen << "page drawn";
            if (event->type() == QEvent::ChildPolished && qobject_cast<LivePreviewFrame*>(watched) &&
                dynamic_cast<HTMLPreviewView*>(static_cast<QChildEvent*>(event)->child()))
                seen << "preview made";
            return false;
        }
    } order;
    qApp->installEventFilter(&order);
    open("markdown");
    ASSERT_TRUE(loadedPreview());
    EXPECT_EQ(order.seen, (QStringList{"page drawn", "preview made"}));
}

// Qt gives a window a new native window when a web view first appears in it, and a click on its way to the old
// one is lost, however soon after the tab was chosen it comes. A window that offers the previews is ready for
// them from its first showing.
TEST_F(PreviewPanesTest, TheWindowKeepsItsNativeWindowWhenAPreviewFirstShows) {
    fakes.defaults.setValue(QStringLiteral("enableDeveloperTabs"), true);
    open("voice");
    const WId shownIn = view->winId();
    model->setTab(QStringLiteral("markdown"));
    ASSERT_TRUE(loadedPreview());
    EXPECT_EQ(view->winId(), shownIn);
}

TEST_F(PreviewPanesTest, JSONPreviewRunsTheViewerScriptOfTheSample) {
    open("json");
    QWebEngineView* web = loadedPreview();
    ASSERT_TRUE(web);
    EXPECT_EQ(evaluate(web, "document.title").toString(), "sample.json");
    EXPECT_GT(evaluate(web, "document.querySelectorAll('.json-caret').length").toInt(), 0)
        << "the viewer built its tree with its toggles";
}

// While a screen reader listens, the live preview's page is read, the JSON viewer's rows as a tree whose
// nodes say whether they are open.
TEST_F(PreviewPanesTest, AScreenReaderReadsTheJSONPreviewAsATree) {
    open("json");
    QWebEngineView* web = loadedPreview();
    ASSERT_TRUE(web);
    // A screen reader that starts listening once the preview is there.
    const test::AccessibilityEvents bus;
    // Each tree item with its state, by the key its row starts with.
    const auto read = [&] {
        QStringList items;
        for (const test::AccessibleControl& node : test::accessibleNodes(*web)) {
            if (node.role == "tree")
                items << "tree " + node.name;
            if (node.role == "tree item" && node.name.startsWith(u'"'))
                items << node.name.section(u'"', 1, 1) + " " + node.states.filter(QRegularExpression("^(expanded|collapsed)$")).join(u',');
        }
        return items;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().contains("stats expanded"); }, waitMs))
        << read().join(u'\n').toStdString();
    const QStringList items = read();
    for (const char* expected : {"tree sample.json", "name ", "features expanded", "quickLook collapsed",
                                 "hyperKey collapsed"})
        EXPECT_TRUE(items.contains(QLatin1String(expected))) << expected << "\n" << items.join(u'\n').toStdString();
}

TEST_F(PreviewPanesTest, DarkOnlyThemeKeepsTheLightAppearanceAndChangesThePage) {
    fakes.daemon.running.markdown.appearance = MarkdownAppearance::light;
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open("markdown");
    QWebEngineView* web = loadedPreview();
    ASSERT_TRUE(web);
    const QString background = "getComputedStyle(document.documentElement).backgroundColor";
    EXPECT_NE(evaluate(web, background).toString(), "rgb(40, 42, 54)");
    const QString page = model->markdownPreviewHTML();

    choose("theme", "Dracula (dark only)");
    EXPECT_EQ(onDisk().markdown.theme, "dracula");
    EXPECT_EQ(onDisk().markdown.appearance, MarkdownAppearance::light);
    EXPECT_EQ(picker("appearance")->currentText(), "Light");
    EXPECT_NE(model->markdownPreviewHTML(), page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return evaluate(web, background).toString() == "rgb(40, 42, 54)"; }, waitMs))
        << "the preview shows Dracula's dark palette";
}

TEST_F(PreviewPanesTest, PreviewLoadsAgainOnlyForANewPageOrANewShowing) {
    open("json");
    QWebEngineView* web = loadedPreview();
    ASSERT_TRUE(web);
    int loads = 0;
    QObject::connect(web, &QWebEngineView::loadStarted, [&loads] { ++loads; });

    // The stored value chosen again renders the same page again, which loads nothing. Then a new page.
    choose("fontSize", "13 pt");
    EXPECT_TRUE(fakes.daemon.updates.empty()) << "an unchanged value saves nothing";
    choose("fontSize", "15 pt");
    const auto newPageShown = [&] {
        return evaluate(web, "document.documentElement.outerHTML").toString().contains("--json-font-size: 15px");
    };
    ASSERT_TRUE(QTest::qWaitFor(newPageShown, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web->page()->isLoading(); }, waitMs));
    EXPECT_EQ(loads, 1);

    // Back on the tab after another one, a new view loads the page again.
    model->setTab(QStringLiteral("general"));
    model->setTab(QStringLiteral("json"));
    QWebEngineView* again = loadedPreview();
    ASSERT_TRUE(again);
    EXPECT_NE(again, web);
    EXPECT_EQ(evaluate(again, "document.title").toString(), "sample.json");
}

TEST_F(PreviewPanesTest, MarkdownPickersOfferTheKitsOptionsWithTheirLabels) {
    fakes.daemon.running.markdown.width = 0;
    fakes.daemon.running.markdown.theme = "paper";
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open("markdown");
    EXPECT_EQ(items(picker("theme")), (QStringList{"GitHub", "Solarized", "Nord", "Dracula (dark only)",
                                                   "Monokai (dark only)"}));
    EXPECT_EQ(picker("theme")->currentIndex(), -1) << "a theme the kit does not know shows no choice";
    EXPECT_EQ(items(picker("codeTheme")),
              (QStringList{"Same as theme", "—", "GitHub", "Solarized", "Nord", "Dracula", "Monokai"}));
    EXPECT_EQ(picker("codeTheme")->currentText(), "Same as theme");
    EXPECT_EQ(items(picker("appearance")), (QStringList{"Match System", "Light", "Dark"}));
    EXPECT_EQ(items(picker("font")), (QStringList{"System", "Serif", "Monospaced"}));
    EXPECT_EQ(items(picker("fontSize")), (QStringList{"13 pt", "14 pt", "15 pt", "16 pt", "17 pt", "18 pt", "20 pt"}));
    EXPECT_EQ(items(picker("lineHeight")), (QStringList{"1.5x", "1.6x", "1.7x", "1.75x", "1.85x", "2.0x"}));
    EXPECT_EQ(items(picker("width")), (QStringList{"720 pt", "880 pt", "1080 pt", "Window width"}));
    EXPECT_EQ(picker("width")->currentText(), "Window width");
    EXPECT_EQ(items(picker("stylesheet")), (QStringList{"None"}));

    // Another field's edit keeps the unknown theme stored.
    choose("lineHeight", "2.0x");
    EXPECT_EQ(onDisk().markdown.lineHeight, 2.0);
    EXPECT_EQ(onDisk().markdown.theme, "paper");
}

TEST_F(PreviewPanesTest, ReloadListsTheStylesheetsAddedToTheFolder) {
    open("markdown");
    home.write(".config/velto/markdown/b.css", "body { color: red; }");
    home.write(".config/velto/markdown/A.CSS", "body { color: blue; }");
    home.write(".config/velto/markdown/notes.txt", "not a stylesheet");
    EXPECT_EQ(items(picker("stylesheet")), (QStringList{"None"}));
    find<QAbstractButton>(QStringLiteral("reload"))->click();
    EXPECT_EQ(items(picker("stylesheet")), (QStringList{"None", "—", "A.CSS", "b.css"}));
    choose("stylesheet", "b.css");
    EXPECT_EQ(onDisk().markdown.stylesheet, "b.css");
    EXPECT_TRUE(model->markdownPreviewHTML().contains("color: red"));

    find<QAbstractButton>(QStringLiteral("openFolder"))->click();
    EXPECT_EQ(fakes.openedFolders, QStringList{model->stylesheetsFolder()});
}

TEST_F(PreviewPanesTest, DepthChoicesAreLabelledInEveryLanguage) {
    open("json");
    struct Case {
        AppLanguage language;
        QStringList depths;
    };
    const Case cases[] = {
        {AppLanguage::en, {"Collapse All", "Expand to level 1", "Expand to level 2", "Expand to level 3",
                           "Expand to level 5", "Expand All"}},
        {AppLanguage::zh, {"全部折叠", "展开至第 1 层", "展开至第 2 层", "展开至第 3 层", "展开至第 5 层", "全部展开"}},
    };
    for (const Case& c : cases) {
        model->setLanguage(c.language);
        EXPECT_EQ(items(picker("depth")), c.depths);
    }
    // Every language fills its own number in.
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        SCOPED_TRACE(language.name);
        model->setLanguage(language.value);
        QComboBox* depth = picker("depth");
        EXPECT_EQ(depth->currentText(), depthLabel(2, language.value));
        EXPECT_TRUE(depth->itemText(4).contains('5'));
        EXPECT_FALSE(depth->itemText(4).contains("%1"));
        EXPECT_NE(depth->itemText(0), depth->itemText(5));
    }
    model->setLanguage(AppLanguage::en);
    choose("depth", "Expand All");
    EXPECT_EQ(onDisk().json.defaultExpandDepth, -1);
    choose("depth", "Collapse All");
    EXPECT_EQ(onDisk().json.defaultExpandDepth, 0);
}

} // namespace
} // namespace velto
