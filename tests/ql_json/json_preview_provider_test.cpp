// The JSON previewer's reply and log line for one file, in process.
#include "ql_json/json_preview_provider.h"

#include "support/temp_home.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(JSONPreviewProviderTest, ADocumentGivesTheKitsPageAt960By750WhateverItHolds) {
    test::TempHome home;
    struct Case {
        const char* name;
        QByteArray content;
        const char* items;
    };
    // The first document counts 4 items: the object, its array and the two numbers. The broken one
    // still gets a page, with 0 items, and the two rows of the last one count as 2.
    for (const Case& c : {Case{"data.json", R"({"a": [1, 2]})", "4"}, Case{"broken.json", "{\"a\": ", "0"},
                          Case{"rows.ndjson", "{\"a\":1}\n{\"a\":2}\n", "2"}}) {
        SCOPED_TRACE(c.name);
        home.write(c.name, c.content);
        const PreviewOutcome outcome = JSONPreviewProvider::providePreview(home.file(c.name), home.path());
        ASSERT_TRUE(outcome.reply) << outcome.logLine.toStdString();
        EXPECT_EQ(outcome.reply->title, c.name);
        EXPECT_EQ(outcome.reply->contentSize, QSize(960, 750));
        EXPECT_TRUE(outcome.reply->attachments.empty());
        // The bytes logged are those of the finished page, not of the file. The name is escaped
        // because its dot would match any character, and the time differs from run to run, so any
        // number will do.
        const QString expected = QStringLiteral("^%1: %2 bytes, %3 items, \\d+ ms$")
                                     .arg(QRegularExpression::escape(c.name))
                                     .arg(outcome.reply->html.size())
                                     .arg(c.items);
        EXPECT_TRUE(QRegularExpression(expected).match(outcome.logLine).hasMatch()) << outcome.logLine.toStdString();
    }
}

// A failure leaves the reply empty, and the log line begins with the bare file name, not the whole
// path.
TEST(JSONPreviewProviderTest, AFileThatCannotBeReadFailsWithItsName) {
    test::TempHome home;
    const PreviewOutcome outcome = JSONPreviewProvider::providePreview(home.file("gone.json"), home.path());
    EXPECT_FALSE(outcome.reply);
    EXPECT_TRUE(outcome.logLine.startsWith("gone.json: ")) << outcome.logLine.toStdString();
}

} // namespace
} // namespace velto
