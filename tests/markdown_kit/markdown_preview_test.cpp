/*
 * Checks the finished Markdown page, from the file on disk to the HTML with its title, policy,
 * styles, notice and body. Page tests pass a ready body to MarkdownPreview::page and compare the
 * text, partly with golden files; render tests start from a file and use MarkdownPreview::render.
 * Most of the latter run on StubAssets, whose script returns what it was given as JSON, so a test
 * can read off the text, options and image answer. The sample body and the thread test use the
 * real scripts instead.
 */
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_preview.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"
#include "markdown_kit/markdown_style.h"
#include "markdown_kit/markdown_theme.h"

#include "markdown_error_text.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace velto {
namespace {

using Images = MarkdownPreview::Images;

// Compares with a file in tests/markdown_kit/golden; VELTO_UPDATE_GOLDEN=1 rewrites the files instead.
void expectGolden(const QString& name, const QString& actual) {
    // The path starts at the source folder set at build time, so the working directory does not
    // matter and an update changes the checked-in files.
    const QString path = QStringLiteral(VELTO_SOURCE_DIR "/tests/markdown_kit/golden/") + name;
    QFile file(path);
    // The variable counts as set even when empty. Nothing is compared on this branch, so a run
    // with it proves nothing about the pages.
    if (qEnvironmentVariableIsSet("VELTO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(file.readAll()), actual) << "differs from " << path.toStdString();
}

// The reference points into the result passed in, so a result used beyond the same statement must
// be kept in a variable. On an error the test is marked failed and a shared empty value is
// returned, which lets the caller carry on.
template <typename T> const T& valueOf(const MarkdownResult<T>& result) {
    static const T empty{};
    const auto* error = std::get_if<MarkdownError>(&result);
    // The message is evaluated just when the expectation fails, and then error is not null.
    EXPECT_FALSE(error) << error->description().toStdString();
    return error ? empty : std::get<T>(result);
}

using test::markdownErrorOf;

// A resource folder whose base.css is a marker and whose render.js reports what it was given.
class StubAssets final {
public:
    StubAssets() {
        write("base.css", "/* base.css */");
        // The list of scripts includes render.js, so the empty files come first and the working
        // stub is written over its one afterwards. In the other order render.js would end up
        // empty.
        for (const char* name : MarkdownAssets::scripts)
            write(name, "");
        // The length is in UTF-16 units, as JavaScript counts, and the tail is the last two of
        // them. The answer for "pic.png" shows which image mode reached the script.
        write("render.js", R"(var VeltoMarkdown = { render: function (text, resolveImage, options) {
            return JSON.stringify({ length: text.length, tail: text.slice(-2), breaks: options.breaks,
                                    image: resolveImage("pic.png") });
        } };)");
    }
    // Tests also call this later to replace a script before they render.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    MarkdownAssets assets() const { return {dir_.path()}; }

private:
    // The folder is deleted with this object, so the stub has to outlive every MarkdownAssets it
    // gives out.
    QTemporaryDir dir_;
};

QString sampleBody() {
    // Uses the real scripts, since the golden sample body is about actual Markdown output.
    auto created = MarkdownRenderer::create(*MarkdownAssets::locate());
    const auto& renderer = valueOf(created);
    // After a failed creation the renderer is the empty value, so the test ends with an empty body
    // and a recorded failure instead of a null dereference.
    return renderer ? valueOf(renderer->render(MarkdownSample::text, true)) : QString();
}

// Compares the page with its golden head and the sample body (which every page shares) byte for byte.
void expectSamplePage(const QString& golden, const QString& page, const QString& body,
                      const QString& notice = {}) {
    const QString article = QStringLiteral("<article class=\"markdown-body\">\n");
    // The cut is right after the opening article tag, so the golden file holds the head alone and
    // the long body is not stored again for each theme.
    const qsizetype headEnd = page.indexOf(article) + article.size();
    expectGolden(golden, page.first(headEnd));
    // The line for the notice is always there: without a notice the newline before the body still
    // stands.
    EXPECT_EQ(page.sliced(headEnd), notice + "\n" + body + "\n</article>\n</body>\n</html>");
}

TEST(MarkdownPage, BuildsTheSamplePageForEveryThemeAndAppearance) {
    const StubAssets stub;
    // Rendered once, because theme and appearance change the head and not the body.
    const QString body = sampleBody();
    expectGolden("sample-body.html", body);
    const std::pair<MarkdownAppearance, const char*> appearances[] = {{MarkdownAppearance::automatic, "auto"},
                                                                      {MarkdownAppearance::light, "light"},
                                                                      {MarkdownAppearance::dark, "dark"}};
    for (const MarkdownTheme& theme : MarkdownTheme::all()) {
        for (const auto& [appearance, name] : appearances) {
            SCOPED_TRACE(theme.id.toStdString() + " " + name);
            MarkdownConfig config;
            config.theme = theme.id;
            config.appearance = appearance;
            // The golden file is named after both values, for example page-nord-dark.html. The
            // stub's base.css is a one-line marker, so these files change with the generated
            // styles and not with the real base stylesheet.
            expectSamplePage(QStringLiteral("page-%1-%2.html").arg(theme.id, name),
                             valueOf(MarkdownPreview::page(body, "Preview", config, stub.assets(),
                                                           std::nullopt, std::nullopt, false)),
                             body);
        }
    }
}

TEST(MarkdownPage, AddsTheNoticeAndTheUserStylesheet) {
    const StubAssets stub;
    MarkdownConfig config;
    config.codeTheme = "monokai";
    config.font = MarkdownFont::serif;
    const QString body = sampleBody();
    // Covers in one page what the theme loop leaves at its defaults: a code theme of its own, the
    // serif font, a user stylesheet, a notice and images from file URLs.
    expectSamplePage("page-notice-stylesheet.html",
                     valueOf(MarkdownPreview::page(body, "Release notes.md", config, stub.assets(),
                                                   "h1 { color: rebeccapurple; }",
                                                   "Showing the first 4 MB of 5 MB.", true)),
                     body, "<p class=\"velto-notice\">Showing the first 4 MB of 5 MB.</p>");
}

TEST(MarkdownPage, WritesTheHeadInOrderWithEscapedTextsAndAStrictPolicy) {
    const StubAssets stub;
    const MarkdownConfig config;
    // Each text is escaped for its place. In the title single quotes stay as they are; the notice
    // is shown as text, so its "&amp;" becomes "&amp;amp;". In the stylesheet "</style" becomes
    // "<\/style" in either letter case, since it would otherwise end the style element; the script
    // tag inside is then mere stylesheet text.
    const QString page =
        valueOf(MarkdownPreview::page("<p>body</p>", "a&b <c> \"d\" 'e'.md", config, stub.assets(),
                                      "p { color: red; } /* </style><script>alert(1)</script> </STYLE > */",
                                      "<b>&amp;</b> \"quoted\"", false));
    // The order of the style blocks matters: base, then settings, then the user's, so that at
    // equal weight a later rule overrides an earlier one.
    EXPECT_EQ(page, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'; img-src cid: data:\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>a&amp;b &lt;c&gt; &quot;d&quot; 'e'.md</title>\n"
                    "<style>\n/* base.css */\n</style>\n<style>\n" +
                        MarkdownStyle::css(config) +
                        "\n</style>\n<style>\n"
                        "p { color: red; } /* <\\/style><script>alert(1)</script> <\\/STYLE > */\n</style>\n"
                        "</head>\n<body>\n<article class=\"markdown-body\">\n"
                        "<p class=\"velto-notice\">&lt;b&gt;&amp;amp;&lt;/b&gt; &quot;quoted&quot;</p>\n"
                        "<p>body</p>\n</article>\n</body>\n</html>");

    // Without a stylesheet, notice and body their lines stay empty rather than vanish. The last
    // argument adds file: to the image sources the policy allows.
    const QString plain =
        valueOf(MarkdownPreview::page("", "t", config, stub.assets(), std::nullopt, std::nullopt, true));
    EXPECT_TRUE(plain.contains("img-src cid: data: file:\">"));
    EXPECT_TRUE(
        plain.contains("\n</style>\n\n</head>\n<body>\n<article class=\"markdown-body\">\n\n\n</article>"));
}

TEST(MarkdownPage, FailsWithoutTheBaseStylesheet) {
    const StubAssets stub;
    // The scripts are still in place, so the stylesheet is the one thing missing, both for a page
    // built directly and for a full render.
    QFile::remove(stub.assets().filePath("base.css"));
    EXPECT_EQ(markdownErrorOf(MarkdownPreview::page("<p>x</p>", "t", MarkdownConfig(), stub.assets(),
                                                    std::nullopt, std::nullopt, false)),
              "Markdown asset base.css is missing");
    test::TempHome home;
    home.write("doc.md", "# x");
    EXPECT_EQ(markdownErrorOf(MarkdownPreview::render(home.file("doc.md"), MarkdownConfig(), stub.assets(),
                                                      Images::none)),
              "Markdown asset base.css is missing");
}

TEST(MarkdownPage, AFolderHoldingOnlyTheGlueScriptNamesTheRenderersFirstMissingScript) {
    const StubAssets stub;
    // With the stylesheet and nearly all scripts gone, the message still names a script: the
    // renderer is set up before base.css is read. Which script is named follows the order of
    // MarkdownAssets::scripts.
    QFile::remove(stub.assets().filePath("base.css"));
    for (const char* name : MarkdownAssets::scripts) {
        // The string_view compares the characters; comparing the two pointers would compare
        // addresses.
        if (std::string_view(name) != "render.js")
            QFile::remove(stub.assets().filePath(name));
    }
    test::TempHome home;
    home.write("doc.md", "# x");
    EXPECT_EQ(markdownErrorOf(MarkdownPreview::render(home.file("doc.md"), MarkdownConfig(), stub.assets(),
                                                      Images::none)),
              "Markdown asset " + QString::fromUtf8(MarkdownAssets::scripts[0]) + " is missing");
}

TEST(MarkdownPage, RendersOnSeveralThreadsAtOnce) {
    test::TempHome home;
    home.write("doc.md", MarkdownSample::text.toUtf8());
    const MarkdownAssets assets = *MarkdownAssets::locate();
    // A failed render gives an empty string rather than an assertion inside a thread, and the
    // comparison after the join reports it.
    const auto renderPage = [&] {
        const auto result =
            MarkdownPreview::render(home.file("doc.md"), MarkdownConfig(), assets, Images::fileURLs);
        const auto* preview = std::get_if<MarkdownPreview>(&result);
        return preview ? preview->html : QString();
    };
    const QString expected = renderPage();
    // Without this check, renders that all failed would compare equal as empty strings.
    ASSERT_TRUE(expected.contains("<h1>Release notes</h1>"));
    // The vector has its full size before a thread starts, so the references stay valid, and each
    // thread writes an element of its own without a lock.
    std::vector<QString> pages(2);
    std::vector<std::thread> threads;
    for (QString& page : pages)
        threads.emplace_back([&page, &renderPage] { page = renderPage(); });
    // The pages may be read only after both threads have been joined.
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& page : pages)
        EXPECT_EQ(page, expected);
}

// Renders files through the stub script, so the body of a page is the script's JSON report. A test
// can change config or replace a stub file first, and the next render picks it up.
class MarkdownRender : public ::testing::Test {
protected:
    QString renderedBody(const QByteArray& content, Images images = Images::none,
                         std::optional<QString>* notice = nullptr) {
        // Each call overwrites the same document.
        home.write("docs/doc.md", content);
        const auto result = MarkdownPreview::render(home.file("docs/doc.md"), config, stub.assets(), images);
        const QString html = QString::fromUtf8(valueOf(result).html);
        // 32 is the length of the opening article tag with its newline, so start is the first
        // character after it.
        const qsizetype start = html.indexOf("<article class=\"markdown-body\">\n") + 32;
        const QString article = html.sliced(start, html.indexOf("\n</article>") - start);
        if (notice) {
            *notice = article.startsWith("<p class=\"velto-notice\">")
                          ? std::optional(article.section("</p>", 0, 0).sliced(24))
                          : std::nullopt;
        }
        // Drops the first line, which holds the notice or is empty, and leaves the body.
        return article.section('\n', 1);
    }

    test::TempHome home;
    StubAssets stub;
    MarkdownConfig config;
};

TEST_F(MarkdownRender, RendersAFileOfExactlyTheLimitWhole) {
    std::optional<QString> notice;
    // 4194304 bytes is the most that is read, and a file of just that size is not cut, so it gets
    // no notice.
    const QString body = renderedBody(QByteArray(MarkdownPreview::byteLimit, 'a'), Images::none, &notice);
    EXPECT_EQ(body, R"({"length":4194304,"tail":"aa","breaks":true,"image":"pic.png"})");
    EXPECT_FALSE(notice);
}

TEST_F(MarkdownRender, CutsALongerFileAtACharacterBoundaryWithANotice) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* body;
        const char* notice;
    };
    // The letter é takes two bytes. Starting on the last byte within the limit it would be split,
    // so it is left out and 4194303 characters remain. Ending exactly at the limit it is kept:
    // 4194302 letters plus one is again 4194303, but the tail shows the é. The total in the notice
    // is the file's size in millions of bytes, so 4194305 bytes read as 4.2 MB.
    const Case cases[] = {
        {"one byte more", QByteArray(MarkdownPreview::byteLimit + 1, 'a'),
         R"({"length":4194304,"tail":"aa","breaks":true,"image":"pic.png"})",
         "Showing the first 4 MB of 4.2 MB."},
        {"a character across the limit", QByteArray(MarkdownPreview::byteLimit - 1, 'a') + "\xc3\xa9xyz",
         R"({"length":4194303,"tail":"aa","breaks":true,"image":"pic.png"})",
         "Showing the first 4 MB of 4.2 MB."},
        {"a character ending at the limit",
         QByteArray(MarkdownPreview::byteLimit - 2, 'a') + "\xc3\xa9" + "xyz",
         R"({"length":4194303,"tail":"aé","breaks":true,"image":"pic.png"})",
         "Showing the first 4 MB of 4.2 MB."},
        {"the size counts the unread rest", QByteArray(6000000, 'b'),
         R"({"length":4194304,"tail":"bb","breaks":true,"image":"pic.png"})",
         "Showing the first 4 MB of 6 MB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> notice;
        EXPECT_EQ(renderedBody(c.content, Images::none, &notice), QString::fromUtf8(c.body));
        EXPECT_EQ(notice, QString::fromUtf8(c.notice));
    }
}

TEST_F(MarkdownRender, ReadsOnlyTheStartOfAHugeFileAndNothingThatIsNoRegularFile) {
    // Two gigabytes that take no room on disk.
    {
        QFile sparse(home.file("docs/sparse.md"));
        // The folder has to exist before the file is opened; nothing else in this test has created
        // it yet.
        ASSERT_TRUE(QDir().mkpath(home.file("docs")));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write("ab");
        // Extends the file without writing the bytes. The block then closes it before it is
        // rendered.
        ASSERT_TRUE(sparse.resize(2'000'000'000));
    }
    const auto sparse =
        MarkdownPreview::render(home.file("docs/sparse.md"), config, stub.assets(), Images::none);
    const QString html = QString::fromUtf8(valueOf(sparse).html);
    // The total comes from the file's size, while the text handed to the script stops at the
    // limit.
    EXPECT_TRUE(html.contains("<p class=\"velto-notice\">Showing the first 4 MB of 2 GB.</p>"));
    EXPECT_TRUE(html.contains(R"({"length":4194304,)"));

    // A plain open of the FIFO could wait forever and the device never ends, so both must be
    // refused for what they are, with the same message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("docs/pipe.md")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", home.file("docs/zero.md")));
    for (const char* name : {"docs/pipe.md", "docs/zero.md"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            markdownErrorOf(MarkdownPreview::render(home.file(name), config, stub.assets(), Images::none)),
            "Cannot read " + home.file(name) + ": not a regular file");
    }
}

TEST_F(MarkdownRender, DecodesTextThatIsNotUtf8) {
    // Two bytes of byte-order mark and two little-endian units. The length of 6 is needed because
    // the text contains zero bytes.
    EXPECT_EQ(renderedBody(QByteArray("\xff\xfe"
                                      "h\0\xe9\0",
                                      6)),
              R"({"length":2,"tail":"hé","breaks":true,"image":"pic.png"})");
    // Changed here as well, to show that the option follows the settings into the script.
    config.breaks = false;
    // These four bytes are not valid UTF-8; read as a Chinese double-byte encoding they are two
    // characters, hence the length of 2.
    EXPECT_EQ(renderedBody("\xc4\xe3\xba\xc3"),
              R"({"length":2,"tail":"你好","breaks":false,"image":"pic.png"})");
}

TEST_F(MarkdownRender, DeliversLocalImagesAsTheModeAsks) {
    // The picture lies beside the document, which is where the stub's request for "pic.png" is
    // looked up.
    home.write("docs/pic.png", QByteArray::fromHex("89504e470d0a1a0a"));
    const QString fileURL = QUrl::fromLocalFile(home.file("docs/pic.png")).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(renderedBody("x", Images::fileURLs).contains("\"image\":\"" + fileURL + "\""));
    EXPECT_TRUE(renderedBody("x", Images::none).contains("\"image\":\"pic.png\""));

    home.write("docs/doc.md", "x");
    const auto result =
        MarkdownPreview::render(home.file("docs/doc.md"), config, stub.assets(), Images::attachments);
    // A reference into result, which therefore has its own variable.
    const MarkdownPreview& preview = valueOf(result);
    EXPECT_TRUE(preview.html.contains("\"image\":\"cid:image1\""));
    // Attached pictures are reached through cid:, so the policy does not open file:. With file
    // URLs it must, or the viewer would block the pictures.
    EXPECT_TRUE(preview.html.contains("img-src cid: data:\">"));
    ASSERT_EQ(preview.attachments.size(), 1u);
    EXPECT_EQ(preview.attachments.at("image1").contentType, "image/png");

    const auto withFiles =
        MarkdownPreview::render(home.file("docs/doc.md"), config, stub.assets(), Images::fileURLs);
    EXPECT_TRUE(valueOf(withFiles).html.contains("img-src cid: data: file:\">"));
    EXPECT_TRUE(valueOf(withFiles).attachments.empty());
}

TEST_F(MarkdownRender, TitlesThePageWithTheFileName) {
    home.write("docs/R&D <notes>.md", "x");
    const auto result =
        MarkdownPreview::render(home.file("docs/R&D <notes>.md"), config, stub.assets(), Images::none);
    // The title is the file's name without its folders, escaped for HTML.
    EXPECT_TRUE(valueOf(result).html.contains("<title>R&amp;D &lt;notes&gt;.md</title>"));
}

TEST_F(MarkdownRender, ReportsFilesThatCannotBeRead) {
    QDir(home.path()).mkpath("docs/folder.md");
    for (const QString& path : {home.file("docs/missing.md"), home.file("docs/folder.md")}) {
        const QString error =
            markdownErrorOf(MarkdownPreview::render(path, config, stub.assets(), Images::none));
        // Only the start is compared, because the reason after the colon differs between a missing
        // file and a folder.
        EXPECT_TRUE(error.startsWith("Cannot read " + path + ": ")) << error.toStdString();
    }
}

TEST_F(MarkdownRender, ReportsRendererFailures) {
    // The script's exception becomes the render's error, with its JavaScript text after the
    // prefix: an Error object reads "Error: broken".
    stub.write("render.js", "var VeltoMarkdown = { render: function () { throw new Error('broken'); } };");
    home.write("docs/doc.md", "x");
    EXPECT_EQ(markdownErrorOf(
                  MarkdownPreview::render(home.file("docs/doc.md"), config, stub.assets(), Images::none)),
              "Markdown renderer failed: Error: broken");
    // The highlighter is evaluated when the script first asks for it, and its failure is the render's.
    stub.write("render.js",
               "var VeltoMarkdown = { render: function () { veltoLoadHighlighter(); return ''; } };");
    // A thrown string has no "Error:" before it, so the message is the script's name and "no".
    // That the second render sees the new files shows that the first one's scripts are not reused.
    stub.write("highlight.min.js", "throw 'no';");
    EXPECT_EQ(markdownErrorOf(
                  MarkdownPreview::render(home.file("docs/doc.md"), config, stub.assets(), Images::none)),
              "Markdown renderer failed: highlight.min.js: no");
}

} // namespace
} // namespace velto
