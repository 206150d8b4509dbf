/*
 * Renders real Markdown with the scripts the build provides and looks for pieces of HTML in the
 * output, so the libraries and render.js are tested as they work together. The fixture creates one
 * renderer before the first test and shares it, which means a state left behind by one render
 * would show up in a later one; some tests render again to check for just that. If creation failed
 * the pointer is null, so each test asserts it before use.
 */
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// The published libraries as the build copied them, with our render.js.
class RealLibraries : public ::testing::Test {
protected:
    // A failed render yields a fixed text that holds none of the expected fragments, so a test
    // looking for them fails and prints it. Line breaks are on unless a test turns them off.
    QString render(const QString& text, bool breaks = true,
                   const MarkdownRenderer::ResolveImage& resolveImage = {}) {
        const auto result = renderer->render(text, breaks, resolveImage);
        const auto* html = std::get_if<QString>(&result);
        return html ? *html : QStringLiteral("<render failed>");
    }

    // Gives null both when no folder is found and when the scripts fail to load. The reason is not
    // kept here.
    static std::unique_ptr<MarkdownRenderer> create() {
        const auto assets = MarkdownAssets::locate();
        if (!assets)
            return nullptr;
        auto created = MarkdownRenderer::create(*assets);
        auto* renderer = std::get_if<std::unique_ptr<MarkdownRenderer>>(&created);
        return renderer ? std::move(*renderer) : nullptr;
    }

    // One renderer for the suite, as the settings' live preview keeps one across renders.
    static void SetUpTestSuite() { renderer = create(); }
    // Destroys the renderer when the suite ends and does not leave it to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() { renderer.reset(); }
    // Static because the test framework builds a new fixture object for each test, and a plain
    // member would not outlive one test.
    static inline std::unique_ptr<MarkdownRenderer> renderer;
};

// Each fragment only has to occur somewhere; order and number are not checked. EXPECT lets the
// loop go on, so one run reports every missing fragment.
void expectContainsAll(const QString& html, const QStringList& fragments) {
    for (const QString& fragment : fragments)
        EXPECT_TRUE(html.contains(fragment)) << "missing: " << fragment.toStdString() << "\nin:\n"
                                             << html.toStdString();
}

TEST_F(RealLibraries, TheSampleShowsEveryFeatureOfThePage) {
    ASSERT_TRUE(renderer);
    // Many fragments stop in the middle of an element, so the sample's wording after that point
    // can change freely. Quotes inside highlighted code appear as &quot; because the code is
    // escaped. Both a ticked and an open task are expected, each with a disabled checkbox.
    expectContainsAll(
        render(MarkdownSample::text),
        {
            "<h1>Release notes</h1>",
            "<strong>Velto</strong>",
            "<em>themes</em>",
            "<code>inline code</code>",
            "<a href=\"https://example.com\">links</a>",
            "<div class=\"markdown-alert markdown-alert-tip\">\n<p class=\"markdown-alert-title\">Tip</p>",
            "<ul class=\"contains-task-list\">",
            "<input class=\"task-list-item-checkbox\" checked=\"\" disabled=\"\" type=\"checkbox\">",
            "<input class=\"task-list-item-checkbox\" disabled=\"\" type=\"checkbox\">",
            "<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">",
            "<s>Remote images</s>",
            "<th style=\"text-align:center\">GitHub</th>",
            "<td style=\"text-align:center\">✓</td>",
            "<pre><code class=\"hljs language-cpp\"><span class=\"hljs-comment\">// The look",
            "<span class=\"hljs-string\">&quot;github&quot;</span>",
            "<span class=\"hljs-deletion\">- width: 720px;</span>",
            "<span class=\"hljs-addition\">+ width: 880px;</span>",
            "<blockquote>\n<p>The page is rendered",
            "<section class=\"footnotes\">",
            "<li id=\"fn1\" class=\"footnote-item\"><p>Footnotes are collected",
        });
}

// The class keeps the name written at the fence, so "c++" and "sh" stay as they are while their
// code is still highlighted. An unknown language also keeps its class, but its code is only
// escaped, without any spans.
TEST_F(RealLibraries, HighlightsCodeByLanguage) {
    ASSERT_TRUE(renderer);
    const QString html = render("```python\ndef area(r):\n    return 3.14 * r ** 2  # circle\n```\n"
                                "```c++\n#include <vector>\nint main() { return 0; }\n```\n"
                                "```sh\nexport LANG=C\necho \"$HOME\"\n```\n"
                                "```no-such-language\n<b>bold</b>\n```\n");
    expectContainsAll(html,
                      {
                          "<code class=\"hljs language-python\"><span class=\"hljs-keyword\">def</span>",
                          "<span class=\"hljs-number\">3.14</span>",
                          "<span class=\"hljs-comment\"># circle</span>",
                          "<code class=\"hljs language-c++\"><span class=\"hljs-meta\">#<span "
                          "class=\"hljs-keyword\">include</span>",
                          "<span class=\"hljs-type\">int</span> <span class=\"hljs-title\">main</span>",
                          "<code class=\"hljs language-sh\"><span class=\"hljs-built_in\">export</span>",
                          "<span class=\"hljs-string\">&quot;<span class=\"hljs-variable\">$HOME</span>",
                          "<code class=\"hljs language-no-such-language\">&lt;b&gt;bold&lt;/b&gt;\n</code>",
                      });
}

// The kind is recognised in capitals and in small letters, and it must stand alone on its line:
// "[!TIP] same line" stays an ordinary quote, as does the unknown kind OTHER. WARNING has no text
// of its own and gives a box with just the title.
TEST_F(RealLibraries, RendersAllFiveAlertKindsAndLeavesOtherQuotes) {
    ASSERT_TRUE(renderer);
    const QString html = render("> [!NOTE]\n> n\n\n> [!tip]\n> t\n\n> [!IMPORTANT]\n> i\n\n> [!WARNING]\n\n"
                                "> [!CAUTION]\n> **c**\n\n> [!TIP] same line\n\n> [!OTHER]\n> o\n");
    expectContainsAll(html,
                      {
                          "<div class=\"markdown-alert markdown-alert-note\">\n<p "
                          "class=\"markdown-alert-title\">Note</p>\n<p>n</p>\n</div>",
                          "markdown-alert-tip\">\n<p class=\"markdown-alert-title\">Tip</p>\n<p>t</p>",
                          "markdown-alert-important\">\n<p class=\"markdown-alert-title\">Important</p>",
                          "<div class=\"markdown-alert markdown-alert-warning\">\n<p "
                          "class=\"markdown-alert-title\">Warning</p>\n</div>",
                          "<p class=\"markdown-alert-title\">Caution</p>\n<p><strong>c</strong></p>",
                          "<blockquote>\n<p>[!TIP] same line</p>\n</blockquote>",
                          "<blockquote>\n<p>[!OTHER]<br>\no</p>",
                      });
}

TEST_F(RealLibraries, CollectsFootnotesAfterTheWholeBody) {
    ASSERT_TRUE(renderer);
    // Numbers follow the first reference, not the definition: "a" is defined last but referenced
    // first, so it becomes 1. The quote comes after the definitions in the source, yet the section
    // has to follow it in the page.
    const QString html =
        render("A[^a] and B[^b].\n\n[^b]: Second *note*.\n[^a]: First note.\n\n> After[^a].\n");
    const qsizetype section = html.indexOf("<section class=\"footnotes\">");
    EXPECT_GT(section, html.indexOf("<blockquote>\n<p>After"));
    // Two entries for three references. The second reference to "a" adds no entry but a further
    // back link, whose target ends in ":1".
    EXPECT_EQ(html.count("footnote-item"), 2);
    expectContainsAll(html.sliced(section),
                      {"<li id=\"fn1\" class=\"footnote-item\"><p>First note. <a href=\"#fnref1\"",
                       "<a href=\"#fnref1:1\" class=\"footnote-backref\">",
                       "<li id=\"fn2\" class=\"footnote-item\"><p>Second <em>note</em>."});
}

TEST_F(RealLibraries, RendersAFootnoteFloodInOnePass) {
    ASSERT_TRUE(renderer);
    // Twenty thousand footnotes, and one referenced twenty thousand times: the list of footnotes is built
    // once, not copied once per footnote, which took minutes and now stays far inside the time limit.
    QString text;
    // Each line refers to its own note and then to the shared one. Note 0 therefore gets number 1,
    // the shared note number 2, and every later note i number i + 2, up to 20001 for note 19999.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("Text[^%1][^many]\n").arg(i);
    text += "\n[^many]: Often.\n";
    // arg() fills both places marked %1, so the label and the text of a note carry the same
    // number.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("[^%1]: Note %1.\n").arg(i);
    const QString html = render(text);
    EXPECT_EQ(html.count("class=\"footnote-item\""), 20001);
    // The 20,000 single notes have one back link each and the shared note has 20,000. Its first
    // link has no suffix, so the last one ends in ":19999".
    EXPECT_EQ(html.count("class=\"footnote-backref\""), 40000);
    expectContainsAll(html, {"<li id=\"fn1\" class=\"footnote-item\"><p>Note 0. <a href=\"#fnref1\"",
                             "<li id=\"fn2\" class=\"footnote-item\"><p>Often. <a href=\"#fnref2\"",
                             "<a href=\"#fnref2:19999\" class=\"footnote-backref\">",
                             "<li id=\"fn20001\" class=\"footnote-item\"><p>Note 19999. "});
}

TEST_F(RealLibraries, SaysWhenNestingCutsContent) {
    ASSERT_TRUE(renderer);
    const QString notice = "<p class=\"velto-notice\">Content nested too deeply to show is left out.</p>\n";
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    // The depths lie well on either side of the cut, so the exact limits can move somewhat without
    // breaking the test. In the emphasis case each star follows a space or the start and precedes
    // a letter, so it can open emphasis but not close it, and nothing nests.
    const Case cases[] = {
        {"lists 40 deep", QString("- ").repeated(40) + "item\n", false},
        {"lists 10,000 deep", QString("- ").repeated(10000) + "item\n", true},
        {"quotes 90 deep", QString(">").repeated(90) + " quote\n", false},
        {"quotes 10,000 deep", QString(">").repeated(10000) + " quote\n", true},
        {"emphasis 10,000 deep stays text", QString("*a ").repeated(10000) + "b\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = render(c.text);
        // The notice has to be the very first thing on the page. Only the first 200 characters go
        // into the failure message, as these pages can be huge.
        EXPECT_EQ(html.startsWith(notice), c.cut) << html.left(200).toStdString();
    }
    // The next document starts afresh.
    EXPECT_FALSE(render("plain\n").contains("velto-notice"));
}

// Raw HTML has to come out as escaped text, and javascript: and data: targets must not end up in a
// link or an image. The checks look for the attribute form, because a refused link may still be
// visible as plain text.
TEST_F(RealLibraries, KeepsDocumentsFromRunningScripts) {
    ASSERT_TRUE(renderer);
    const QString html = render("<script>alert(1)</script>\n\n<img src=x onerror=alert(1)>\n\n"
                                "Inline <b onclick=\"alert(1)\">b</b>. [link](javascript:alert(1)) "
                                "![img](javascript:alert(1)) [data](data:text/html;base64,PHNjcmlwdD4=)\n");
    EXPECT_FALSE(html.contains("<script")) << html.toStdString();
    EXPECT_FALSE(html.contains("<img src=\"x")) << html.toStdString();
    EXPECT_FALSE(html.contains("<b ")) << html.toStdString();
    EXPECT_FALSE(html.contains("href=\"javascript:")) << html.toStdString();
    EXPECT_FALSE(html.contains("src=\"javascript:")) << html.toStdString();
    EXPECT_FALSE(html.contains("href=\"data:")) << html.toStdString();
    // The one check for something present: without it, a render that failed or gave an empty page
    // would pass all the others.
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
}

TEST_F(RealLibraries, PassesEveryImageSourceThroughTheResolver) {
    ASSERT_TRUE(renderer);
    QStringList asked;
    // The source is added before the size is read, so the first image gets "cid:image1" and the
    // number in a result tells which call made it.
    const auto resolve = [&asked](const QString& source) {
        asked << source;
        return QStringLiteral("cid:image") + QString::number(asked.size());
    };
    const QString html = render("![a](pic.png) ![b](<my pic.png>) ![c](file:///tmp/x.png \"T\")\n\n"
                                "![d](https://example.com/y.png)\n\n[![e](~/z.gif)](https://example.com)\n",
                                true, resolve);
    // One call per image, in document order, including the image inside a link, whereas the link's
    // own target is not asked for. The resolver sees the address after markdown-it has encoded it,
    // so the space arrives as %20.
    EXPECT_EQ(asked, QStringList({"pic.png", "my%20pic.png", "file:///tmp/x.png", "https://example.com/y.png",
                                  "~/z.gif"}));
    expectContainsAll(html,
                      {"<img src=\"cid:image1\" alt=\"a\">", "<img src=\"cid:image3\" alt=\"c\" title=\"T\">",
                       "<a href=\"https://example.com\"><img src=\"cid:image5\" alt=\"e\"></a>"});
    // Without a resolver the source stays as written, and the one from the render before is no
    // longer in effect.
    EXPECT_TRUE(render("![a](pic.png)").contains("<img src=\"pic.png\" alt=\"a\">"));
}

TEST_F(RealLibraries, TurnsSoftBreaksIntoLineBreaksOnlyWhenAsked) {
    ASSERT_TRUE(renderer);
    EXPECT_EQ(render("one\ntwo", true), "<p>one<br>\ntwo</p>\n");
    EXPECT_EQ(render("one\ntwo", false), "<p>one\ntwo</p>\n");
    // Repeats the first render to show that turning breaks off holds for a single call and does
    // not stick to the shared renderer.
    EXPECT_EQ(render("one\ntwo", true), "<p>one<br>\ntwo</p>\n");
}

} // namespace
} // namespace velto
