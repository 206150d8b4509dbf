// The Markdown previewer's reply and log line for one file, in process.
#include "ql_markdown/markdown_preview_provider.h"

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_error.h"
#include "support/temp_home.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The same colour gives the same bytes on each call, so the tests compare attachments with a
// second call instead of keeping the first result.
QByteArray png(QColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

// A valid PNG of `width` × `height` black-and-white pixels, all black: a few kilobytes for a picture that
// takes gigabytes once decoded.
QByteArray blackPng(quint32 width, quint32 height) {
    // The CRC-32 that PNG puts after each chunk, worked out bit by bit; a decoder that checks it
    // would reject the picture if it were wrong.
    const auto crc = [](const QByteArray& bytes) {
        quint32 value = 0xffffffffu;
        for (const char byte : bytes) {
            // char may be signed. Without the cast a byte from 0x80 up would be sign-extended and
            // flip the upper bits of the value too.
            value ^= static_cast<quint8>(byte);
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    // PNG stores its numbers with the most significant byte first, whatever the order of the
    // machine.
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return bigEndian(static_cast<quint32>(data.size())) + typed + bigEndian(crc(typed));
    };
    // Bit depth 1, greyscale; each row a filter byte and its bits.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0100000000");
    // One filter byte and the pixels' bits rounded up to whole bytes: a width of 20000 takes 1 +
    // 2500 bytes, and 20000 such rows take 50,020,000. The product is formed in qsizetype so that
    // large pictures do not overflow 32 bits. Zero bytes mean both "no filter" and black.
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    // qCompress writes the length before the zlib stream.
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) +
           chunk("IDAT", qCompress(rows, 9).sliced(4)) + chunk("IEND", {});
}

TEST(MarkdownPreviewProviderTest, TheWindowIsTheColumnWidthPlus80ElseAWideDefault) {
    struct Case {
        qint64 width;
        int windowWidth;
    };
    // A width of 880 gives 880 + 80 = 960. Zero and negative widths set no column and give 1100.
    // The largest width is cut to 1 << 20 before the 80 is added, so the sum still fits an int.
    for (const Case& c : {Case{880, 960}, Case{720, 800}, Case{1, 81}, Case{0, 1100}, Case{-4, 1100},
                          Case{std::numeric_limits<qint64>::max(), (1 << 20) + 80}}) {
        SCOPED_TRACE(c.width);
        MarkdownConfig config;
        config.width = c.width;
        EXPECT_EQ(MarkdownPreviewProvider::contentSize(config), QSize(c.windowWidth, 900));
    }
}

class MarkdownProviderTest : public ::testing::Test {
protected:
    // The document lies one folder below the home, so its pictures' relative names have to be
    // resolved from its own folder and not from the home.
    QString document() const { return home.file("notes/notes.md"); }

    test::TempHome home;
};

TEST_F(MarkdownProviderTest, LocalImagesBecomeTheAttachmentsThePageNames) {
    home.write("notes/red.png", png(Qt::red));
    home.write("notes/blue.png", png(Qt::blue));
    // red.png is used twice but has to be attached once, so three references make two attachments.
    home.write("notes/notes.md", "# Notes\n\n![red](red.png) and ![blue](blue.png) and ![again](red.png)\n");
    const PreviewOutcome outcome =
        MarkdownPreviewProvider::providePreview(document(), MarkdownAssets::locate(), home.path());
    ASSERT_TRUE(outcome.reply) << outcome.logLine.toStdString();
    const PreviewReply& reply = *outcome.reply;
    EXPECT_EQ(reply.title, "notes.md");
    EXPECT_EQ(reply.contentSize, QSize(960, 900)) << "the default column of 880";
    ASSERT_EQ(reply.attachments.size(), 2u);
    for (const auto& [id, attachment] : reply.attachments) {
        // An attachment's key is the name the page uses for it after "cid:"; a mismatch would
        // leave the picture blank.
        EXPECT_TRUE(reply.html.contains("src=\"cid:" + id.toUtf8() + "\"")) << id.toStdString();
        EXPECT_EQ(attachment.contentType, "image/png");
    }
    // Ids are numbered from 1 in the order the pictures first appear, so red.png is image1.
    EXPECT_EQ(reply.attachments.at("image1").data, png(Qt::red));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^notes\\.md: %1 bytes, 2 images, \\d+ ms$").arg(reply.html.size()))
                    .match(outcome.logLine)
                    .hasMatch())
        << outcome.logLine.toStdString();
}

TEST_F(MarkdownProviderTest, APictureOfTooManyPixelsIsLeftOutWithANotice) {
    const QByteArray huge = blackPng(20000, 20000);
    // Makes sure that the file is small, so it can only be its pixels, 400 million of them, that
    // keep it out.
    ASSERT_LT(huge.size(), 1024 * 1024);
    home.write("notes/huge.png", huge);
    // The same bytes under another name count as another picture with a notice of its own, whereas
    // ./huge.png is huge.png again and adds none.
    home.write("notes/copy.png", huge);
    // These two sit on either side of the limit: 100,000 × 1001 is 100,100,000 pixels and too
    // many, 10,000 × 10,000 is exactly 100,000,000 and still shown.
    home.write("notes/wide.png", blackPng(100'000, 1001));
    home.write("notes/limit.png", blackPng(10000, 10000));
    home.write("notes/red.png", png(Qt::red));
    home.write("notes/notes.md",
               "![huge](huge.png) ![again](./huge.png) ![copy](copy.png) ![wide](wide.png)\n"
               "![limit](limit.png) ![red](red.png)\n");
    const PreviewOutcome outcome =
        MarkdownPreviewProvider::providePreview(document(), MarkdownAssets::locate(), home.path());
    ASSERT_TRUE(outcome.reply) << outcome.logLine.toStdString();
    const PreviewReply& reply = *outcome.reply;
    ASSERT_EQ(reply.attachments.size(), 2u) << "the picture of exactly 100 megapixels, and the small one";
    EXPECT_EQ(reply.attachments.at("image1").data.size(), blackPng(10000, 10000).size());
    EXPECT_EQ(reply.attachments.at("image2").data, png(Qt::red));
    // A picture left out keeps its source as it was written instead of getting a "cid:" name.
    for (const char* source : {"huge.png", "./huge.png", "copy.png", "wide.png"})
        EXPECT_TRUE(reply.html.contains(QByteArray("src=\"") + source + '"')) << source;
    // Four references are left out but three files are named, in the order the document first uses
    // them.
    EXPECT_TRUE(
        reply.html.contains("<p class=\"velto-notice\">Not showing huge.png: 20000 \u00d7 20000 pixels, more "
                            "than 100 megapixels. "
                            "Not showing copy.png: 20000 \u00d7 20000 pixels, more than 100 megapixels. "
                            "Not showing wide.png: 100000 \u00d7 1001 pixels, more than 100 megapixels.</p>"))
        << reply.html.toStdString().substr(0, 4000);
}

// An animated GIF of `frames` frames of one pixel each, on a canvas of `width` by `height` pixels: small on
// disk, and as large as every frame on the canvas for a viewer that shows it.
QByteArray animatedGif(quint16 width, quint16 height, int frames) {
    QByteArray gif("GIF89a");
    // GIF stores its sizes with the low byte first, the reverse of PNG.
    const auto little = [&gif](quint16 value) { gif.append(char(value & 0xff)).append(char(value >> 8)); };
    little(width);
    little(height);
    // The lengths are passed because these literals hold zero bytes, and append would otherwise
    // stop at the first one.
    gif.append("\x80\x00\x00", 3);                   // a global table of two colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6);      // black and white
    for (int frame = 0; frame < frames; ++frame) {
        gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // a tenth of a second each
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one pixel at the corner
        gif.append("\x02\x02\x44\x01\x00", 5);
    }
    return gif.append('\x3b');
}

// Every picture the page would show is held to the same limit of pixels: one written into the document as
// a "data:" address, and an animation by all its frames together.
TEST_F(MarkdownProviderTest, InlineAndAnimatedPicturesAreHeldToThePixelLimit) {
    const QByteArray huge = "data:image/png;base64," + blackPng(20000, 20000).toBase64();
    const QByteArray small = "data:image/png;base64," + png(Qt::red).toBase64();
    // One frame is 99,980,001 pixels, just within the limit, so only the product with 10,000
    // frames, close to a million million, keeps it out. That product does not fit 32 bits.
    home.write("notes/endless.gif", animatedGif(9999, 9999, 10000));
    // One frame has 64 million pixels and would pass; two make 128 million and do not.
    home.write("notes/two.gif", animatedGif(8000, 8000, 2));
    // 50 frames of 10,000 pixels make 500,000, so an animation within the limit is still shown.
    home.write("notes/moving.gif", animatedGif(100, 100, 50));
    home.write("notes/notes.md", "![huge](" + huge + ") ![small](" + small +
                                     ")\n\n![endless](endless.gif) ![two](two.gif) ![moving](moving.gif)\n");
    const PreviewOutcome outcome =
        MarkdownPreviewProvider::providePreview(document(), MarkdownAssets::locate(), home.path());
    ASSERT_TRUE(outcome.reply) << outcome.logLine.toStdString();
    const PreviewReply& reply = *outcome.reply;
    // The first 200 characters are enough to tell the pictures apart, since they include the PNG
    // header with its width and height.
    EXPECT_FALSE(reply.html.contains(huge.left(200))) << "the page never carries the large inline picture";
    // A small inline picture stays in the page as it was written and does not become an
    // attachment, which leaves moving.gif as the only one below.
    EXPECT_TRUE(reply.html.contains("src=\"" + small + '"'));
    ASSERT_EQ(reply.attachments.size(), 1u);
    EXPECT_EQ(reply.attachments.at("image1").data, animatedGif(100, 100, 50));
    // An inline picture has no file name, so the notice calls it "an inline picture". An animation
    // is reported with its number of frames and the size of one.
    EXPECT_TRUE(reply.html.contains(
        "<p class=\"velto-notice\">Not showing an inline picture: 20000 \u00d7 20000 pixels, more than 100 "
        "megapixels. Not showing endless.gif: 10000 frames of 9999 \u00d7 9999 pixels, more than 100 megapixels. "
        "Not showing two.gif: 2 frames of 8000 \u00d7 8000 pixels, more than 100 megapixels.</p>"))
        << reply.html.toStdString().substr(0, 4000);
}

TEST_F(MarkdownProviderTest, TheSettingsComeFromTheConfigurationUnderTheHome) {
    home.write("notes/notes.md", "text\n");
    // A width of 0 gives the window of 1100. Had the file not been read, the default column would
    // give 960.
    home.write(".config/velto/config.json", R"({"markdown": {"width": 0}})");
    const PreviewOutcome outcome =
        MarkdownPreviewProvider::providePreview(document(), MarkdownAssets::locate(), home.path());
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.reply->contentSize, QSize(1100, 900));
}

TEST_F(MarkdownProviderTest, FailuresNameTheFileAndTheKitsReason) {
    home.write("notes/notes.md", "text\n");
    // The document itself can be read here; without the assets no page can be built, and the log
    // line gives that as the reason.
    const PreviewOutcome missing = MarkdownPreviewProvider::providePreview(document(), std::nullopt, home.path());
    EXPECT_FALSE(missing.reply);
    EXPECT_EQ(missing.logLine, "notes.md: " + MarkdownError::missingAsset("Markdown").description());

    // Now the assets are there and the document is not. Only the file name at the start is
    // checked, not the wording of the reason.
    const PreviewOutcome unreadable = MarkdownPreviewProvider::providePreview(
        home.file("notes/gone.md"), MarkdownAssets::locate(), home.path());
    EXPECT_FALSE(unreadable.reply);
    EXPECT_TRUE(unreadable.logLine.startsWith("gone.md: ")) << unreadable.logLine.toStdString();
}

} // namespace
} // namespace velto
