// The live preview's web view from the built plugin: when it loads, that its pages run their scripts, and
// where a clicked link goes.
#include "preview_settings_fixture.h"

#include <QFile>

namespace velto {
namespace {

class HTMLPreviewTest : public PreviewSettingsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(webEnginePrepared);
        preview.reset(previews.makeView(nullptr));
        ASSERT_TRUE(preview) << "the plugin loads";
        preview->resize(400, 300);
        preview->show();
        web = preview->findChild<QWebEngineView*>();
        ASSERT_TRUE(web);
        QObject::connect(web, &QWebEngineView::loadStarted, [this] { ++loads; });
        QObject::connect(web, &QWebEngineView::loadFinished, [this] { ++finished; });
    }
    // A page titled `title`.
    static QString page(const QString& title, const QString& body = {}) {
        return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    }
    // Shows the page and waits until it has loaded.
    bool showAndWait(const QString& title) {
        const int before = finished;
        preview->showPage(page(title));
        return QTest::qWaitFor([&] { return finished > before && web->title() == title; }, waitMs);
    }

    std::unique_ptr<HTMLPreviewView> preview;
    QWebEngineView* web = nullptr;
    // Loads started and ended: every load that starts before the last one ends is counted.
    int loads = 0;
    int finished = 0;
};

TEST_F(HTMLPreviewTest, LoadsOnlyAPageThatDiffersFromTheLastOneLoaded) {
    // Before any page, an empty one loads nothing.
    preview->showPage(QString());
    ASSERT_TRUE(showAndWait("A"));
    EXPECT_EQ(loads, 1);
    preview->showPage(page("A"));
    preview->showPage(page("A"));
    ASSERT_TRUE(showAndWait("B"));
    EXPECT_EQ(loads, 2) << "A, A, A loaded once";
    ASSERT_TRUE(showAndWait("A"));
    EXPECT_EQ(loads, 3) << "A, B, A loaded three times";
}

TEST_F(HTMLPreviewTest, RunsThePagesScriptsAndHandsAClickedLinkToTheDesktopOpener) {
    home.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened\"\n");
    QFile::setPermissions(home.file("bin/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const test::ScopedEnv path("PATH", (home.file("bin") + ":" + qEnvironmentVariable("PATH")).toUtf8());

    preview->showPage(page("links", R"(<a id="out" href="https://example.org/docs?a=1">docs</a>
        <a id="inside" href="notes.html">notes</a><script>window.stays = "yes";</script>)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, waitMs));
    EXPECT_EQ(evaluate(web, "window.stays").toString(), "yes");
    const QUrl shown = web->url();

    // A relative link has no file behind it and opens nothing; the page stays either way.
    evaluate(web, "document.getElementById('inside').click(); document.getElementById('out').click(); true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.read("opened").isEmpty(); }, waitMs));
    EXPECT_EQ(home.read("opened"), "https://example.org/docs?a=1\n");
    EXPECT_EQ(evaluate(web, "window.stays").toString(), "yes");
    EXPECT_EQ(web->url(), shown);
}

} // namespace
} // namespace velto
