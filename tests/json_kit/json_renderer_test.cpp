#include "json_kit/json_renderer.h"

#include "json_kit/json_config.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velto {
namespace {

using JSONRenderer::RenderResult;

RenderResult renderOrFail(const QByteArray& data, bool isJSONL = false, qint64 depth = 2) {
    JSONConfig config;
    config.defaultExpandDepth = depth;
    auto outcome = JSONRenderer::render(data, config, isJSONL);
    if (auto* error = std::get_if<JSONRenderer::ReadError>(&outcome)) {
        ADD_FAILURE() << "not rendered: " << error->message.toStdString();
        return {};
    }
    return std::get<RenderResult>(std::move(outcome));
}

QString readError(const QByteArray& data, bool isJSONL) {
    auto outcome = JSONRenderer::render(data, JSONConfig(), isJSONL);
    auto* error = std::get_if<JSONRenderer::ReadError>(&outcome);
    return error ? error->message : QStringLiteral("(rendered)");
}

// The decoded data-path attributes of the tree, in document order.
QStringList paths(const RenderResult& result) {
    static const QRegularExpression attribute(QStringLiteral("data-path=\"([^\"]*)\""));
    QStringList found;
    for (const auto& match : attribute.globalMatch(QString::fromUtf8(result.treeHTML)))
        found << match.captured(1)
                     .replace("&quot;", "\"")
                     .replace("&#39;", "'")
                     .replace("&lt;", "<")
                     .replace("&gt;", ">")
                     .replace("&amp;", "&");
    return found;
}

TEST(JsonTree, RendersTheExactMarkupOfEachKind) {
    struct Case {
        const char* name;
        QByteArray input;
        std::string html;
        qsizetype itemCount;
    };
    const Case cases[] = {
        {"bare number", "42", R"(<span class="json-val json-number" data-path="$">42</span>)", 1},
        {"empty object", "{}",
         R"(<div class="json-node json-object" data-level="0" data-path="$"><span class="json-caret"></span>)"
         R"(<span class="json-punct">{</span><span class="json-punct">}</span></div>)",
         1},
        {"nested arrays", "[1,[2,3]]",
         R"(<div class="json-node json-array" data-level="0" data-path="$"><span class="json-caret"></span>)"
         R"(<span class="json-punct">[</span><span class="json-badge">2 items</span><div class="json-children">)"
         R"(<div class="json-row"><span class="json-val json-number" data-path="$[0]">1</span>)"
         R"(<span class="json-punct">,</span></div>)"
         R"(<div class="json-row"><div class="json-node json-array" data-level="1" data-path="$[1]">)"
         R"(<span class="json-caret"></span><span class="json-punct">[</span><span class="json-badge">2 items</span>)"
         R"(<div class="json-children"><div class="json-row"><span class="json-val json-number" data-path="$[1][0]">)"
         R"(2</span><span class="json-punct">,</span></div><div class="json-row">)"
         R"(<span class="json-val json-number" data-path="$[1][1]">3</span></div></div>)"
         R"(<span class="json-punct">]</span></div></div></div><span class="json-punct">]</span></div>)",
         5},
        {"object keys sorted", R"({"b":true,"B":null,"a":"x"})",
         R"(<div class="json-node json-object" data-level="0" data-path="$"><span class="json-caret"></span>)"
         R"(<span class="json-punct">{</span><span class="json-badge">3 keys</span><div class="json-children">)"
         R"(<div class="json-row"><span class="json-key" data-path="$[&quot;B&quot;]">"B"</span>)"
         R"(<span class="json-punct">: </span><span class="json-val json-null" data-path="$[&quot;B&quot;]">null</span>)"
         R"(<span class="json-punct">,</span></div>)"
         R"(<div class="json-row"><span class="json-key" data-path="$[&quot;a&quot;]">"a"</span>)"
         R"(<span class="json-punct">: </span><span class="json-val json-string" data-path="$[&quot;a&quot;]">"x"</span>)"
         R"(<span class="json-punct">,</span></div>)"
         R"(<div class="json-row"><span class="json-key" data-path="$[&quot;b&quot;]">"b"</span>)"
         R"(<span class="json-punct">: </span><span class="json-val json-boolean" data-path="$[&quot;b&quot;]">true</span>)"
         R"(</div></div><span class="json-punct">}</span></div>)",
         4},
        {"one key, one item", R"({"k":[0]})",
         R"(<div class="json-node json-object" data-level="0" data-path="$"><span class="json-caret"></span>)"
         R"(<span class="json-punct">{</span><span class="json-badge">1 key</span><div class="json-children">)"
         R"(<div class="json-row"><span class="json-key" data-path="$[&quot;k&quot;]">"k"</span>)"
         R"(<span class="json-punct">: </span><div class="json-node json-array" data-level="1" )"
         R"(data-path="$[&quot;k&quot;]"><span class="json-caret"></span><span class="json-punct">[</span>)"
         R"(<span class="json-badge">1 item</span><div class="json-children"><div class="json-row">)"
         R"(<span class="json-val json-number" data-path="$[&quot;k&quot;][0]">0</span></div></div>)"
         R"(<span class="json-punct">]</span></div></div></div><span class="json-punct">}</span></div>)",
         3},
        {"link", R"("http://a.example/?q=<b>&x")",
         R"(<span class="json-val json-string" data-path="$">"<a href="http://a.example/?q=&lt;b&gt;&amp;x" )"
         R"(class="json-link" target="_blank">http://a.example/?q=&lt;b&gt;&amp;x</a>"</span>)",
         1},
        {"upper-case scheme is no link", R"("HTTPS://a.example")",
         R"(<span class="json-val json-string" data-path="$">"HTTPS://a.example"</span>)", 1},
        {"other scheme is no link", R"("ftp://a.example")",
         R"(<span class="json-val json-string" data-path="$">"ftp://a.example"</span>)", 1},
        {"script in a string stays text", R"(["</script><script>alert(1)</script>"])",
         R"(<div class="json-node json-array" data-level="0" data-path="$"><span class="json-caret"></span>)"
         R"(<span class="json-punct">[</span><span class="json-badge">1 item</span><div class="json-children">)"
         R"(<div class="json-row"><span class="json-val json-string" data-path="$[0]">"&lt;/script&gt;)"
         R"(&lt;script&gt;alert(1)&lt;/script&gt;"</span></div></div><span class="json-punct">]</span></div>)",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = renderOrFail(c.input, false, -1);
        EXPECT_EQ(result.treeHTML, c.html);
        EXPECT_EQ(result.itemCount, c.itemCount);
        EXPECT_FALSE(result.isJSONLines);
    }
}

TEST(JsonTree, PathsQuoteEveryKeyAsAJsonString) {
    struct Case {
        const char* name;
        QByteArray input;
        QStringList paths;
    };
    const Case cases[] = {
        {"nested",
         R"({"features":{"quickLook":["markdown"]}})",
         {"$", "$[\"features\"]", "$[\"features\"]", "$[\"features\"][\"quickLook\"]",
          "$[\"features\"][\"quickLook\"]", "$[\"features\"][\"quickLook\"][0]"}},
        {"space and empty key", R"({"a b":1,"":2})", {"$", "$[\"\"]", "$[\"\"]", "$[\"a b\"]", "$[\"a b\"]"}},
        {"HTML characters read back exactly", R"({"a&b<'>":1})", {"$", "$[\"a&b<'>\"]", "$[\"a&b<'>\"]"}},
        {"quote, backslash and control characters escaped as in JSON",
         R"({"q\"b\\s\n\u0001":1})",
         {"$", R"($["q\"b\\s\u000a\u0001"])", R"($["q\"b\\s\u000a\u0001"])"}},
        {"non-ASCII kept",
         R"({"名前":1})",
         {"$", QString::fromUtf8("$[\"名前\"]"), QString::fromUtf8("$[\"名前\"]")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths(renderOrFail(c.input)), c.paths);
    }
}

TEST(JsonTree, CollapsesFromTheConfiguredDepth) {
    struct Case {
        qint64 depth;
        QStringList collapsed;
    };
    const Case cases[] = {
        {2, {"$[\"x\"][\"y\"]"}},
        {0, {"$", "$[\"x\"]", "$[\"x\"][\"y\"]"}},
        {1, {"$[\"x\"]", "$[\"x\"][\"y\"]"}},
        {4, {}},
        {-1, {}},
        {-7, {}},
    };
    static const QRegularExpression collapsedNode(
        QStringLiteral("collapsed\" data-level=\"\\d+\" data-path=\"([^\"]*)\""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const RenderResult result = renderOrFail(R"({"x":{"y":{"z":1}}})", false, c.depth);
        QStringList found;
        for (const auto& match : collapsedNode.globalMatch(QString::fromUtf8(result.treeHTML)))
            found << match.captured(1).replace("&quot;", "\"");
        EXPECT_EQ(found, c.collapsed);
    }
}

TEST(JsonTree, WritesTheRawText) {
    struct Case {
        const char* name;
        QByteArray input;
        std::string raw;
    };
    const Case cases[] = {
        {"pretty with sorted keys and slashes as they are", R"({"b":"a/b","a":[1,{}]})",
         "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": \"a/b\"\n}"},
        {"a bare value is the input text", " \"x\\u0041\" ", " \"x\\u0041\" "},
        {"big integers keep their digits", "[12345678901234567890123]", "[\n  12345678901234567890123\n]"},
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF{\"a\":1}", "{\n  \"a\": 1\n}"},
        {"UTF-16 with a byte-order mark", QByteArray("\xFF\xFE[\0001\0]\0", 8), "[\n  1\n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderOrFail(c.input).rawFormattedJSON, c.raw);
    }
}

TEST(JsonTree, ReadsJsonLines) {
    struct Case {
        const char* name;
        QByteArray input;
        bool isJSONL;
        bool expectLines;
        qsizetype itemCount;
        std::string raw;
    };
    const Case cases[] = {
        {"blank lines and spaces dropped", "{\"b\":1,\"a\":2}\n\n \t\u00A0\n{\"c\":[1, 2]}\n", true, true, 2,
         "{\"a\":2,\"b\":1}\n{\"c\":[1,2]}"},
        {"a .json file with two lines", "{\"a\":1}\r\n{\"a\":2}", false, true, 2, "{\"a\":1}\n{\"a\":2}"},
        {"a .jsonl file with one line is JSON", "{\"a\":1}\n", true, false, 2, "{\n  \"a\": 1\n}"},
        {"bare records are kept in the raw text", "1\n\"two\"\nnull", true, true, 3, "1\n\"two\"\nnull"},
        {"a line separator inside a string does not split a record", "{\"a\":\"x\xE2\x80\xA8y\"}\n{\"b\":2}",
         true, true, 2, "{\"a\":\"x\xE2\x80\xA8y\"}\n{\"b\":2}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = renderOrFail(c.input, c.isJSONL);
        EXPECT_EQ(result.isJSONLines, c.expectLines);
        EXPECT_EQ(result.itemCount, c.itemCount);
        EXPECT_EQ(result.rawFormattedJSON, c.raw);
    }
    const RenderResult lines = renderOrFail("{\"a\":1}\n\n{\"b\":2}", true);
    EXPECT_EQ(paths(lines),
              (QStringList{"$", "$[0]", "$[0][\"a\"]", "$[0][\"a\"]", "$[1]", "$[1][\"b\"]", "$[1][\"b\"]"}));
}

TEST(JsonTree, FailuresCarryTheJsonReadersMessage) {
    // Read as JSON, the whole text fails where the second record begins.
    const QString expected = QStringLiteral("Unexpected text after the JSON value around line 2, column 1.");
    EXPECT_EQ(readError("{\"a\":1}\n{\"a\":", true), expected);
    EXPECT_EQ(readError("{\"a\":1}\n{\"a\":", false), expected);
    EXPECT_EQ(readError("", false), QStringLiteral("The document is empty."));
    // The reader's place comes along as numbers.
    const auto outcome = JSONRenderer::render("{\"a\":1}\n{\"a\":", JSONConfig(), false);
    EXPECT_EQ(std::get<JSONRenderer::ReadError>(outcome), (JSONRenderer::ReadError{expected, 2, 1}));
}

TEST(JsonEscaping, ReplacesTheFiveCharactersOnce) {
    EXPECT_EQ(JSONRenderer::escapeHTML(QStringLiteral("a&b<c>d\"e'f&amp;")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f&amp;amp;"));
}

} // namespace
} // namespace velto
