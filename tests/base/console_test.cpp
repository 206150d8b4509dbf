/*
 * Checks that printable() puts one question mark in place of each control character not listed as
 * kept, and leaves letters of other scripts alone.
 */
#include "base/console.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(Printable, ReplacesControlCharactersButTheKeptOnes) {
    struct Case {
        const char* name;
        QString text;
        QString kept;
        QString printed;
    };
    // The literal is split after \x07 because the "b" that follows is a hexadecimal digit and
    // would be read as part of the escape. U+009B stands for the control characters above ASCII.
    const QString controls = QStringLiteral("a\x1b]0;x\x07"
                                            "b\tc\nd\u009b\re");
    const Case cases[] = {
        {"plain", QStringLiteral("nvim"), {}, QStringLiteral("nvim")},
        {"every control character", controls, {}, QStringLiteral("a?]0;x?b?c?d??e")},
        {"tabs and line breaks kept", controls, QStringLiteral("\t\n"), QStringLiteral("a?]0;x?b\tc\nd??e")},
        {"a NUL", QString(QChar(u'\0')) + u'x', {}, QStringLiteral("?x")},
        {"letters of other scripts",
         QStringLiteral("r\u00e9sum\u00e9 \u4e2d"),
         {},
         QStringLiteral("r\u00e9sum\u00e9 \u4e2d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.text, c.kept), c.printed);
    }
}

} // namespace
} // namespace velto
