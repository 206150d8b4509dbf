/*
 * Checks the HTML page made from a JSON document. Most tests pass bytes through render, with the
 * default configuration and the resources of the fixtures, then compare the page with a golden
 * file or look for fragments in it. A document over the byte limit is cut and gets a notice, and
 * text that cannot be parsed gives an error page with an item count of 0. The remaining tests
 * cover reading from a file, finding the resource folder and the built-in sample.
 */
#include "json_kit/json_preview.h"

#include "json_kit/json_config.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velto {
namespace {

// VELTO_SOURCE_DIR has to expand to a string literal, because it is joined to the path at compile
// time.
const QString fixtures = QStringLiteral(VELTO_SOURCE_DIR "/tests/json_kit/fixtures/");

// Must stay below fixtures, which it reads: globals of one source file are initialised in the
// order of their definitions.
const JSONAssets testAssets{fixtures + QStringLiteral("assets")};

// Compares a page with a golden file; VELTO_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const QByteArray& page, const char* name) {
    const QString path =
        QStringLiteral(VELTO_SOURCE_DIR "/tests/json_kit/golden/") + QString::fromLatin1(name);
    QFile file(path);
    if (qEnvironmentVariableIntValue("VELTO_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
        return;
    }
    // A failed ASSERT leaves only this function, so the calling test goes on to its next page.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(page.toStdString(), file.readAll().toStdString()) << name;
}

// Passing nullopt for the assets renders the page without any resource folder, on its built-in
// fallbacks.
JSONPreview render(const QByteArray& data, const std::optional<JSONAssets>& assets, bool isJSONL = false,
                   const QString& title = QStringLiteral("doc.json")) {
    return JSONPreview::render(data, title, JSONConfig(), isJSONL, assets);
}

TEST(JsonPage, MatchesTheGoldenPages) {
    const QByteArray document = R"({"url":"https://example.com/?a=1&b=2","list":[1,true,null],"text":"a<b"})";
    const JSONPreview success = render(document, testAssets);
    expectGolden(success.html, "success.html");
    // Every value counts, containers included: the object, its url, list and text, and the three
    // elements of the list.
    EXPECT_EQ(success.itemCount, 7);
    expectGolden(render(document, std::nullopt).html, "success_without_resources.html");

    const JSONPreview error = render("{\n  \"a\": 1,\n  \"b\" 2\n}\n", testAssets);
    expectGolden(error.html, "error.html");
    EXPECT_EQ(error.itemCount, 0);

    expectGolden(render("", std::nullopt).html, "empty.html");

    // One byte over the cap: the trailing spaces are cut, and the rest is still a valid document.
    const QByteArray spaces(JSONPreview::byteLimit, ' ');
    QByteArray notice = render("1" + spaces, testAssets).html;
    // After the cut the document is the 1 and 4,194,303 spaces. Folding the spaces into a short
    // marker keeps the golden file small and still proves their exact number.
    notice.replace(spaces.left(JSONPreview::byteLimit - 1), "(4194303 spaces)");
    expectGolden(notice, "size_notice.html");
}

TEST(JsonPage, FallsBackForMissingResources) {
    // This folder provides the viewer script but no stylesheet, so the page must fall back for the
    // one and still use the other.
    const QByteArray page = render("[]", JSONAssets{fixtures + QStringLiteral("viewer_only")}).html;
    EXPECT_TRUE(
        page.contains("<style>\nbody { margin: 0; background: var(--json-bg); color: var(--json-fg); "
                      "font-family: var(--json-font); font-size: var(--json-font-size); }\n</style>"));
    EXPECT_TRUE(page.contains("<script>\n// viewer script of the tests\n</script>"));
    EXPECT_TRUE(render("[]", std::nullopt).html.contains("<script>\n// viewer loaded from file\n</script>"));
}

TEST(JsonPage, CapsTheDocumentAtFourMebibytes) {
    struct Case {
        const char* name;
        QByteArray data;
        bool notice;
    };
    const QByteArray exact = '"' + QByteArray(JSONPreview::byteLimit - 2, 'x') + '"';
    // The notice depends on the size alone: in the second row only a trailing space is cut, and
    // the notice appears all the same.
    const Case cases[] = {
        {"exactly at the cap", exact, false},
        {"one byte over", exact + ' ', true},
        {"5 MB array", '[' + QByteArray(5'000'000, '1') + ']', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = render(c.data, testAssets).html;
        EXPECT_EQ(page.contains("<div class=\"velto-notice\">Showing the first 4 MB of "), c.notice);
    }
}

TEST(JsonPage, ShowsADocumentCutShortAsItsTextWithoutAnError) {
    QByteArray records;
    // The loop stops within one 35-byte record past 5,000,000 bytes, so the size still reads as 5
    // MB.
    while (records.size() <= 5'000'000)
        records += "{\"name\":\"record\",\"values\":[1,2,3]}\n";
    struct Case {
        const char* name;
        QByteArray data;
        bool isJSONL;
        const char* meta;
    };
    const Case cases[] = {
        {"an array", '[' + QByteArray(5'000'000, '1') + ']', false, "JSON \u2022 5 MB"},
        {"JSON Lines", records, true, "JSON Lines \u2022 5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = render(c.data, testAssets, c.isJSONL).html;
        EXPECT_TRUE(page.contains("<div class=\"velto-notice\">Showing the first 4 MB of 5 MB.</div>"));
        // The array lost its closing bracket to the cut, not in the file, so reporting an error
        // would blame a file that is well formed.
        EXPECT_FALSE(page.contains("json-error-banner"));
        // The first 1000 bytes are enough to show that the raw view holds the source text,
        // escaped.
        EXPECT_TRUE(page.contains("<pre id=\"raw-view\" class=\"json-view json-raw-code active\">" +
                                  JSONRenderer::escapeHTML(QString::fromUtf8(c.data.left(1000))).toUtf8()));
        EXPECT_TRUE(page.contains("<span class=\"status-meta\">" + QByteArray(c.meta) + "</span>"));
    }

    // An error before the cut is the file's own.
    const QByteArray wrong = "[1,x," + QByteArray(5'000'000, '1') + ']';
    const QByteArray page = render(wrong, testAssets).html;
    EXPECT_TRUE(page.contains("<div class=\"velto-notice\">Showing the first 4 MB of 5 MB.</div>"));
    EXPECT_TRUE(page.contains("json-error-banner"));
    // The x is the fourth character, far before the cut, so the error must be shown together with
    // the notice.
    EXPECT_TRUE(page.contains("<span class=\"status-meta\">Syntax Error at line 1, column 4</span>"));
}

TEST(JsonPage, NeverCutsInsideACharacter) {
    // "€" is three bytes; the cap falls after its first one.
    const QByteArray data = '"' + QByteArray(JSONPreview::byteLimit - 2, 'x') + "\xE2\x82\xAC\"";
    const QByteArray page = render(data, testAssets).html;
    EXPECT_FALSE(page.contains("\xE2\""));
    // EF BF BD is U+FFFD in UTF-8, which decoding a partial character would have left here.
    EXPECT_FALSE(page.contains("\xEF\xBF\xBD"));
    EXPECT_TRUE(page.contains("xxx</pre>"));
}

TEST(JsonPage, WritesTheMetaLine) {
    struct Case {
        const char* name;
        QByteArray data;
        bool isJSONL;
        const char* meta;
    };
    // An array of two numbers has 3 nodes, as the array counts too. Two objects on lines of their
    // own are taken as JSON Lines even without the flag, and then records are counted instead of
    // nodes. With the flag, a single line is still JSON. Text cut short is placed just past its
    // end, here at column 4.
    const Case cases[] = {
        {"JSON", "[1,2]", false, "JSON \u2022 5 bytes \u2022 3 nodes"},
        {"JSON Lines counts records", "{\"a\":[1,2]}\n{\"b\":2}", false,
         "JSON Lines \u2022 19 bytes \u2022 2 nodes"},
        {"a .jsonl file of one line is JSON", "{\"a\":1}", true, "JSON \u2022 7 bytes \u2022 2 nodes"},
        {"error", "[1,", false, "Syntax Error at line 1, column 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = render(c.data, testAssets, c.isJSONL).html;
        EXPECT_TRUE(page.contains("<span class=\"status-meta\">" + QByteArray(c.meta) + "</span>"));
    }
}

TEST(JsonPage, EscapesEverythingItInserts) {
    const QString title = QStringLiteral("a<b>.json");
    const JSONPreview preview =
        render(R"(["</script><script>alert(1)</script>", "&"])", testAssets, false, title);
    EXPECT_EQ(preview.title, title);
    EXPECT_TRUE(preview.html.contains("<title>a&lt;b&gt;.json</title>"));
    EXPECT_FALSE(preview.html.contains("<script>alert"));
    // An unescaped closing script tag would end this element even from inside a JSON string, so
    // the data is stored with its markup characters as entities.
    EXPECT_TRUE(preview.html.contains("<script type=\"application/json\" id=\"velto-raw-data\">["
                                      "&quot;&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot;,"
                                      "&quot;&amp;&quot;]</script>"));
    // Without the closing bracket the error page is built instead, and it has to escape the source
    // as well.
    const QByteArray error = render("[\"</script><script>alert(1)</script>\"", testAssets).html;
    EXPECT_FALSE(error.contains("<script>alert"));
}

TEST(JsonPage, DecodesTheTextOfTheErrorView) {
    struct Case {
        const char* name;
        QByteArray data;
        const char* row;
    };
    // The length is given because the literal contains a zero byte, where a QByteArray made from
    // the pointer alone would end. Both rows lack the closing bracket, which brings up the error
    // view.
    const Case cases[] = {
        {"UTF-16 with a byte-order mark", QByteArray("\xFF\xFE[\0\x2D\x4E", 6), "[\xE4\xB8\xAD"},
        {"GB 18030", "[\xD6\xD0", "[\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = render(c.data, testAssets).html;
        EXPECT_TRUE(page.contains("<span class=\"line-code\">" + QByteArray(c.row) + "</span>"));
    }
}

TEST(JsonPage, ReadsFiles) {
    test::TempHome home;
    home.write("data/records.NDJSON", "{\"a\":1}\n{\"a\":2}\n");
    const auto rendered = JSONPreview::render(home.file("data/records.NDJSON"), JSONConfig());
    ASSERT_TRUE(std::holds_alternative<JSONPreview>(rendered));
    EXPECT_EQ(std::get<JSONPreview>(rendered).title, QStringLiteral("records.NDJSON"));
    // Two records, not the four objects and numbers in them.
    EXPECT_EQ(std::get<JSONPreview>(rendered).itemCount, 2);

    const auto missing = JSONPreview::render(home.file("data/missing.json"), JSONConfig());
    // A file that cannot be read gives the other alternative of the variant, with a description,
    // and no page.
    ASSERT_TRUE(std::holds_alternative<JSONPreview::ReadFailure>(missing));
    EXPECT_FALSE(std::get<JSONPreview::ReadFailure>(missing).description.isEmpty());
}

TEST(JsonPage, GrowsWithTheDocumentNotWithItsDepthOrKeys) {
    // Documents whose pages once grew with depth times nodes, or with a key's length times the values below
    // it: every node carried its whole path.
    QByteArray deep;
    for (int record = 0; record < 50; ++record) {
        // The chain grows from the innermost object outwards, 200 levels for each record, which
        // stays below the nesting limit of 512.
        QByteArray chain = "{\"end\":true}";
        for (int level = 0; level < 200; ++level)
            chain = "{\"level\":" + QByteArray::number(level) + ",\"tags\":[\"a\",1],\"next\":" + chain + "}";
        deep += (deep.isEmpty() ? "[" : ",") + chain;
    }
    deep += "]";
    QByteArray values = "0";
    for (int value = 1; value < 100'000; ++value)
        values += ",0";
    // The key takes 500,000 bytes and has 100,000 values below it. Repeating the key at each value
    // would make a page of some 50 GB.
    const QByteArray longKey = "{\"" + QByteArray(500'000, 'k') + "\":[" + values + "]}";
    struct Case {
        const char* name;
        QByteArray document;
    };
    const Case cases[] = {
        {"records 200 levels deep", deep},
        {"a long key over many values", longKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONPreview preview = render(c.document, testAssets);
        // The first document has five nodes at each level and two in the innermost object: 50 *
        // (200 * 5 + 2) + 1 = 50,101. The check makes sure that the size below is measured on a
        // document that was really parsed.
        EXPECT_GT(preview.itemCount, 50'000);
        // The page's own text around the document is a few kilobytes.
        EXPECT_LT(preview.html.size(), 3 * c.document.size());
    }
}

TEST(JsonPage, RendersDeepNestingAsAnError) {
    // At 100,000 bytes the text is well under the cap, so nothing is cut and the nesting error is
    // reported as the file's own.
    const JSONPreview preview = render(QByteArray(100'000, '['), testAssets);
    EXPECT_EQ(preview.itemCount, 0);
    EXPECT_TRUE(preview.html.contains("Nesting deeper than 512 levels around line 1, column 513."));
}

TEST(JsonAssets, FindsTheResourceFolder) {
    // Looks for the real resource folder rather than the fixtures, so the folder must be present
    // where the tests run.
    const std::optional<JSONAssets> assets = JSONAssets::locate();
    ASSERT_TRUE(assets);
    EXPECT_TRUE(QFile::exists(assets->directory + QStringLiteral("/viewer.js")));
    ASSERT_TRUE(std::holds_alternative<QString>(assets->text(QStringLiteral("base.css"))));
    const auto missing = assets->text(QStringLiteral("nothing.js"));
    // A missing resource comes back as an error value that names the file, so it cannot be
    // mistaken for an empty one.
    ASSERT_TRUE(std::holds_alternative<JSONError>(missing));
    EXPECT_EQ(std::get<JSONError>(missing).errorDescription(),
              QStringLiteral("JSON asset nothing.js is missing"));
}

TEST(JsonSample, RendersAsJson) {
    const JSONPreview preview =
        render(JSONSample::text().toUtf8(), testAssets, false, QStringLiteral("sample.json"));
    EXPECT_EQ(preview.itemCount, 16);
    EXPECT_FALSE(JSONSample::text().endsWith('\n'));
    // The sample is expected in compact form, with no space after colons or commas and its quotes
    // escaped.
    EXPECT_TRUE(preview.html.contains("&quot;quickLook&quot;:[&quot;markdown&quot;,&quot;json&quot;]"));
}

} // namespace
} // namespace velto
