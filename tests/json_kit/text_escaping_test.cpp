#include "json_kit/text_escaping.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Escaping passes over plain text a word of eight bytes at a time: every byte it replaces is found wherever it
// stands in a word, in the tail after the last whole word, and beside a character of several bytes.
TEST(TextEscaping, ReplacesEveryByteWhereverItStands) {
    struct Case {
        Escaping escaping;
        std::string byte;
        std::string replacement;
    };
    const Case cases[] = {
        {Escaping::Html, "&", "&amp;"},
        {Escaping::Html, "<", "&lt;"},
        {Escaping::Html, ">", "&gt;"},
        {Escaping::Html, "\"", "&quot;"},
        {Escaping::Html, "'", "&#39;"},
        {Escaping::Html, "\n", "\n"},
        {Escaping::Html, "\\", "\\"},
        {Escaping::JsonString, "\"", "\\\""},
        {Escaping::JsonString, "\\", "\\\\"},
        {Escaping::JsonString, "\n", "\\n"},
        {Escaping::JsonString, std::string(1, '\0'), "\\u0000"},
        {Escaping::JsonString, "\x1F", "\\u001f"},
        {Escaping::JsonString, "&", "&"},
        {Escaping::JsonStringInHtml, "\"", "\\&quot;"},
        {Escaping::JsonStringInHtml, "<", "&lt;"},
        {Escaping::JsonStringInHtml, "\t", "\\t"},
        {Escaping::JsonStringInHtml, " ", " "},
    };
    for (const Case& c : cases) {
        for (std::size_t offset = 0; offset <= 19; ++offset) {
            const std::string before = std::string(offset, 'a');
            const std::string after = "\xC3\xA9" + std::string(19 - offset, 'b');
            SCOPED_TRACE(testing::Message() << "escaping " << static_cast<int>(c.escaping) << ", byte "
                                            << static_cast<int>(c.byte[0]) << " at " << offset);
            std::string out = "kept";
            appendEscaped(out, before + c.byte + after + c.byte, c.escaping);
            EXPECT_EQ(out, "kept" + before + c.replacement + after + c.replacement);
        }
    }
}

} // namespace
} // namespace velto
