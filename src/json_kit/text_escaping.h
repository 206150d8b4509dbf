#pragma once

#include <string>
#include <string_view>

namespace velto {

enum class Escaping {
    // "&", "<", ">", '"' and "'" as "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;": one escaping for element
    // text and attribute values alike.
    Html,
    // The body of a JSON string as JSON writers give it: a backslash before '"' and '\', \b, \f, \n, \r and
    // \t, and \u00XX for the other control characters; "/" and non-ASCII characters stay as they are.
    JsonString,
    // JsonString, then Html: the text of a JSON string shown inside a page, in one pass.
    JsonStringInHtml,
};

// Appends `text` to `out` escaped as asked.
void appendEscaped(std::string& out, std::string_view text, Escaping escaping);

inline void appendEscapedHTML(std::string& out, std::string_view text) {
    appendEscaped(out, text, Escaping::Html);
}

} // namespace velto
