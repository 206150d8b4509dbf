// A preview window in process, on a page of the test's own: what the page may load, and where a clicked
// link goes.
#include "velto/previews/preview_schemes.h"
#include "velto/previews/preview_window.h"
#include "velto/previews/web_engine_setup.h"

#include "support/accessibility_walk.h"

#include "support/temp_home.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velto {
namespace {

constexpr int waitMs = 60000;

// QtWebEngine takes its set-up and shared graphics contexts only before the application object exists,
// which the test entry creates.
const bool webEnginePrepared = [] {
    prepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QByteArray png() {
    QImage image(QSize(30, 20), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

class PreviewWindowTest : public ::testing::Test {
protected:
    // Shows `body` as the page of `notes/notes.md` in the home, with one attachment "image1", and waits until
    // it has loaded.
    void show(const QString& body) {
        PreviewReply reply{("<!DOCTYPE html><html><body>" + body + "</body></html>").toUtf8(),
                           QStringLiteral("notes.md"), QSize(400, 300), {}};
        reply.attachments.emplace(QStringLiteral("image1"), PreviewReply::Attachment{png(), QStringLiteral("image/png")});
        window = std::make_unique<PreviewWindow>(std::move(reply), home.file("notes/notes.md"),
                                                 [this](const QUrl& url) { opened.push_back(url); });
        // The window lives on after this call and loads again when the page moves within itself: the
        // handler must not outlive the flag it sets.
        bool loaded = false;
        const QMetaObject::Connection connection =
            QObject::connect(window.get(), &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
        window->show();
        const bool finished = QTest::qWaitFor([&] { return loaded; }, waitMs);
        QObject::disconnect(connection);
        ASSERT_TRUE(finished);
    }
    // The value of a script run in the page.
    QVariant evaluate(const QString& script) {
        // Shared with the callback, which may still come after a wait that gave up.
        const auto result = std::make_shared<std::optional<QVariant>>();
        window->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, waitMs)) << script.toStdString();
        return result->value_or(QVariant());
    }

    test::TempHome home;
    std::unique_ptr<PreviewWindow> window;
    std::vector<QUrl> opened;
};

TEST_F(PreviewWindowTest, ThePageShowsItsAttachmentsAndNothingFromTheNetworkOrOtherFiles) {
    ASSERT_TRUE(webEnginePrepared);
    QTcpServer network;
    ASSERT_TRUE(network.listen(QHostAddress::LocalHost));
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(network.serverPort());
    home.write("notes/local.png", png());
    show(QStringLiteral(R"(<link rel="stylesheet" href="%1/style.css"><script src="%1/script.js"></script>
        <img id="attachment" src="cid:image1"><img id="remote" src="%1/remote.png">
        <img id="file" src="%2"><img id="beside" src="local.png"><iframe src="%1/frame"></iframe>
        <script>window.fetched = "pending";
            fetch("%1/data").then(() => fetched = "loaded", () => fetched = "refused");</script>)")
             .arg(web, QUrl::fromLocalFile(home.file("notes/local.png")).toString()));

    EXPECT_EQ(evaluate("document.getElementById('attachment').naturalWidth").toInt(), 30);
    for (const char* image : {"remote", "file", "beside"})
        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('%1').naturalWidth").arg(image)).toInt(), 0)
            << image;
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate("fetched").toString() != "pending"; }, waitMs));
    EXPECT_EQ(evaluate("fetched").toString(), "refused");
    EXPECT_FALSE(network.waitForNewConnection(0)) << "a request reached the network";
}

TEST_F(PreviewWindowTest, AClickedLinkGoesToTheDesktopAndThePageStays) {
    ASSERT_TRUE(webEnginePrepared);
    show(R"(<p id="top">Top</p><a id="web" href="https://example.org/guide?a=1">web</a>
        <a id="near" href="other.md#part">near</a><a id="apart" href="https://example.org/x" target="_blank">apart</a>
        <a id="here" href="#top">here</a>)");
    const QUrl page = window->page()->url();

    for (const char* link : {"web", "near"})
        evaluate(QStringLiteral("document.getElementById('%1').click(); true").arg(link));
    // A click of a script on a link to a new window counts as a pop-up, which the page blocks: this one is
    // the mouse's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, waitMs));
    const QVariantList box = evaluate("const r = document.getElementById('apart').getBoundingClientRect(); "
                                      "[r.x + r.width / 2, r.y + r.height / 2]")
                                 .toList();
    ASSERT_EQ(box.size(), 2);
    QTest::mouseClick(window->focusProxy(), Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 3; }, waitMs));
    evaluate("document.getElementById('here').click(); true");
    // The last click moves within the page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return opened.size() >= 3 && window->page()->url().fragment() == "top"; }, waitMs));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/guide?a=1"));
    EXPECT_EQ(PreviewSchemes::fileUrlFor(opened[1]), QUrl::fromLocalFile(home.file("notes/other.md")));
    EXPECT_EQ(opened[2], QUrl("https://example.org/x")) << "a link that asks for a window of its own";
    EXPECT_EQ(window->page()->url().adjusted(QUrl::RemoveFragment), page);
    EXPECT_EQ(evaluate("document.getElementById('top').textContent").toString(), "Top") << "the page stays";
}

// Space closes the window unless the focused element takes text, in which case it is typed there.
TEST_F(PreviewWindowTest, SpaceClosesUnlessTheFocusTakesText) {
    ASSERT_TRUE(webEnginePrepared);
    struct Case {
        const char* focused;
        bool closes;
    };
    const Case cases[] = {{"text", false}, {"area", false}, {"editable", false}, {"box", true}, {"link", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        show(R"(<input id="text"><textarea id="area"></textarea><div id="editable" contenteditable></div>
            <input id="box" type="checkbox"><a id="link" href="#top">here</a>)");
        evaluate(QStringLiteral("document.getElementById('%1').focus(); true").arg(c.focused));
        QTest::keyClick(window->focusProxy(), Qt::Key_Space);
        if (c.closes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, waitMs));
            continue;
        }
        // An editable element holds a lone space as a non-breaking one.
        const QString value =
            QStringLiteral("(e => e.value ?? e.textContent)(document.getElementById('%1')).replace('\u00a0', ' ')")
                .arg(c.focused);
        EXPECT_TRUE(QTest::qWaitFor([&] { return evaluate(value).toString() == " "; }, waitMs));
        EXPECT_TRUE(window->isVisible());
    }
}

// Escape and Control+W close the window, wherever the focus is in the page.
TEST_F(PreviewWindowTest, EscapeAndControlWCloseTheWindow) {
    ASSERT_TRUE(webEnginePrepared);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        show(R"(<input id="text" autofocus>)");
        QTest::keyClick(window->focusProxy(), key, modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, waitMs));
    }
}

// While a screen reader listens on the accessibility bus, it reads the page's content, not an empty document.
TEST_F(PreviewWindowTest, AScreenReaderReadsThePage) {
    ASSERT_TRUE(webEnginePrepared);
    show(R"(<h1>Notes</h1><p>Read the <a href="#guide">guide</a>.</p>)");
    // A screen reader that starts listening once the page is there.
    const test::AccessibilityEvents bus;
    const auto read = [&] {
        QStringList nodes;
        for (const test::AccessibleControl& node : test::accessibleNodes(*window))
            nodes << node.role + ": " + node.name;
        return nodes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().contains("link: guide"); }, waitMs)) << read().join(u'\n').toStdString();
    EXPECT_TRUE(read().contains("heading: Notes")) << read().join(u'\n').toStdString();
}

} // namespace
} // namespace velto
