// Capture from and write-back to the pasteboard, on the fake pasteboard: what is never recorded, how text,
// files and pictures become entries, the size limits, and each way an entry goes back.
#include "velto/clipboard_history/pasteboard_content.h"

#include "png_files.h"
#include "support/expected_messages.h"
#include "support/fake_pasteboard.h"
#include "velto/clipboard_history/entry_icons.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

namespace Type = PasteboardContent::Type;
using PasteboardContent::Captured;

// The writer needs an open device, hence the buffer over the byte array. A format without a writer
// plugin fails the expectation here and names the format, but the test goes on with whatever bytes
// were written.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return bytes;
}

// The format has no alpha channel, so JPEG can hold the picture too. Red follows x and green
// follows y, which makes each pixel differ from the others up to 256 by 256; beyond that the
// pattern repeats.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    return image;
}

// Bytes that do not decode leave a null image of size 0 by 0, so the size comparisons in the tests
// fail instead of crashing.
QImage decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// A small PNG that claims a grey picture of 100,000 by 100,000 pixels: ten gigabytes once decoded.
QByteArray decompressionBomb() {
    // qCompress puts a four-byte length before the zlib stream, while PNG image data is the bare
    // stream, so mid(4) cuts the length off. A mebibyte of zeros packs into very little and is far
    // less than the 10,000,000,000 grey bytes the header promises.
    return test::pngWithData(100'000, 100'000, test::PngColour::grey,
                             qCompress(QByteArray(1 << 20, '\0')).mid(4));
}

// GoogleTest builds a new fixture for each test, so transfer counts start afresh there, while
// several copies within one test share the same pasteboard.
class PasteboardContentTest : public ::testing::Test {
protected:
    // The reader is requested after the copy, so it looks at the new contents. The items are taken
    // by value because the pasteboard takes them over.
    std::optional<Captured> copyAndRead(std::vector<PasteboardItem> items) {
        pasteboard.copy(std::move(items));
        return PasteboardContent::read(*pasteboard.reader());
    }

    test::FakePasteboard pasteboard;
};

// One marker anywhere rules out the whole copy: it may sit beside the text with empty data, or in
// a separate item. The types have to be checked before any data is requested, which the transfer
// count of zero confirms.
TEST_F(PasteboardContentTest, MarkedContentIsNeverRead) {
    for (const QString& marker : PasteboardContent::ignoredTypes) {
        SCOPED_TRACE(marker.toStdString());
        EXPECT_EQ(copyAndRead({{{Type::plainText, "secret"}, {marker, ""}}}), std::nullopt);
        EXPECT_EQ(copyAndRead({{{Type::plainText, "secret"}}, {{marker, "secret"}}}), std::nullopt);
        EXPECT_EQ(pasteboard.transfers(Type::plainText), 0) << "nothing was transferred";
    }
    // An unknown type is no marker, so the refusals above come from the marker and not from an
    // extra type as such.
    EXPECT_TRUE(copyAndRead({{{Type::plainText, "not secret"}, {"org.example.Other", ""}}}));
}

// Rich forms are weighed one by one. With 1,000,000 bytes of plain text, the 20,000,000 of RTF do
// not fit and are dropped, yet the HTML after it is still tried and kept, for 6,000,000 in total.
TEST_F(PasteboardContentTest, TextKeepsItsRichFormsWithinTheBudget) {
    const QByteArray plain(1'000'000, 'p');
    const QByteArray rtf(20'000'000, 'r');
    const QByteArray html(5'000'000, 'h');
    const std::optional<Captured> captured =
        copyAndRead({{{Type::plainText, plain}, {Type::rtf, rtf}, {Type::html, html}, {"public.data", "x"}}});
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->payload, PasteboardContent::Payload(PasteboardContent::Items{
                                     {{{Type::plainText, plain}, {Type::html, html}}}}));
    EXPECT_EQ(captured->item.bytes, 6'000'000);
    EXPECT_EQ(captured->item.kind, ClipKind::text);
    // The hash covers the plain text alone, so the same words copied with other formatting get the
    // same hash.
    EXPECT_EQ(captured->item.hash, PasteboardContent::hash(plain));
    // The RTF is transferred although it is dropped, and no form is fetched twice. A type that is
    // not stored is not requested at all.
    for (const QString& type : {Type::plainText, Type::rtf, Type::html})
        EXPECT_EQ(pasteboard.transfers(type), 1) << type.toStdString();
    EXPECT_EQ(pasteboard.transfers("public.data"), 0);
}

TEST_F(PasteboardContentTest, TextIsCountedAndCutByCharacters) {
    // 5,000 characters of two code units each: an accented letter in its decomposed form.
    QString text;
    for (int n = 0; n < 5000; ++n)
        text += QStringLiteral("e\u0301");
    text += QStringLiteral("\n\r\nz");
    const std::optional<Captured> captured = copyAndRead({{{Type::plainText, text.toUtf8()}}});
    ASSERT_TRUE(captured);
    const ClipItem& item = captured->item;
    // 8,192 code units hold 4,096 whole characters of this text, so the cut does not part an
    // accent from its letter.
    EXPECT_EQ(item.text, text.left(8192));
    // 5,000 accented letters, the line feed, the CRLF as one character and the z make 5,003. The
    // two line breaks make three lines.
    EXPECT_EQ(item.length, 5003);
    EXPECT_EQ(item.lines, 3);
    // The hash is taken over the full text, not the shortened one, so long texts with the same
    // beginning stay distinct.
    EXPECT_EQ(item.hash, PasteboardContent::hash(text.toUtf8()));
    // Reading leaves the id, the app and the date at these neutral values; they are not derived
    // from the pasteboard's contents.
    EXPECT_EQ(item.id, "");
    EXPECT_EQ(item.app, std::nullopt);
    EXPECT_EQ(item.created, HistoryDate::distantPast());

    struct Case {
        const char* name;
        QString text;
        qint64 lines;
    };
    // Lines are the line feeds plus one, so a trailing line feed opens one more, empty line and a
    // carriage return by itself adds nothing.
    for (const Case& c : {Case{"trailing line feed", "a\nb\n", 3}, Case{"CRLF counts once", "a\r\nb", 2},
                          Case{"lone CR", "a\rb", 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyAndRead({{{Type::plainText, c.text.toUtf8()}}})->item.lines, c.lines);
    }
}

TEST_F(PasteboardContentTest, BlankOrOversizedTextIsNoEntry) {
    EXPECT_EQ(copyAndRead({{{Type::plainText, "   \n"}}}), std::nullopt);
    // The letters are ASCII, so the text is one over the limit whether bytes or characters are
    // counted.
    EXPECT_EQ(copyAndRead({{{Type::plainText, QByteArray(PasteboardContent::textLimit + 1, 'a')}}}),
              std::nullopt);
    // Only the first string is judged; a blank one gives way to a picture beside it.
    const QByteArray png = encoded(gradient(3, 2), "png");
    const std::optional<Captured> picture =
        copyAndRead({{{Type::plainText, " \t"}}, {{Type::plainText, "later text"}, {Type::png, png}}});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->item.kind, ClipKind::image);
}

// One type value may hold a whole list, with CRLF between lines and # before remarks. "localhost"
// counts as this machine; another host or another scheme is skipped without spoiling the rest of
// the list.
TEST_F(PasteboardContentTest, LocalFileUrlsMakeAFilesEntry) {
    const QByteArray list = "# copied by a file manager\r\n"
                            "file:///home/u/My%20Notes.txt\r\n"
                            "file://localhost/home/u/folder/\r\n"
                            "file://server/share/remote.txt\r\n"
                            "https://example.com/page\r\n";
    const std::optional<Captured> captured =
        copyAndRead({{{Type::fileUrl, list}, {Type::plainText, "/home/u/My Notes.txt"}},
                     {{Type::fileUrl, "file:///tmp/x"}}});
    ASSERT_TRUE(captured);
    const ClipItem& item = captured->item;
    EXPECT_EQ(item.kind, ClipKind::files);
    // Paths are percent-decoded and keep a trailing slash, while the title uses just the last part
    // of each.
    EXPECT_EQ(item.text, "/home/u/My Notes.txt\n/home/u/folder/\n/tmp/x");
    // For files the length counts paths, and the bytes are those of the path list, not of the
    // files on disk.
    EXPECT_EQ(item.length, 3);
    EXPECT_EQ(item.bytes, item.text.toUtf8().size());
    // The prefix keeps a files entry apart from copied text that happens to spell the same paths.
    EXPECT_EQ(item.hash, PasteboardContent::hash("files\n" + item.text.toUtf8()));
    EXPECT_EQ(item.title(), "My Notes.txt, folder, x");
    // The URLs are rebuilt one to an item, although two came from the same item, and the localhost
    // form becomes the plain one.
    EXPECT_EQ(captured->payload, PasteboardContent::Payload(PasteboardContent::Items{
                                     {{{Type::fileUrl, "file:///home/u/My%20Notes.txt"}},
                                      {{Type::fileUrl, "file:///home/u/folder/"}},
                                      {{Type::fileUrl, "file:///tmp/x"}}}}));
    EXPECT_EQ(pasteboard.transfers(Type::plainText), 0);

    // Remote files only: the names as text.
    const std::optional<Captured> remote =
        copyAndRead({{{Type::fileUrl, "file://server/a.txt"}, {Type::plainText, "a.txt"}}});
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->item.kind, ClipKind::text);
}

TEST_F(PasteboardContentTest, PicturesAreStoredAsPng) {
    const QImage image = gradient(40, 30);
    struct Case {
        const char* name;
        std::vector<PasteboardItem> items;
    };
    // Zeros after a complete PNG make it too big without harming the picture, so it is the byte
    // size that rules it out.
    const QByteArray oversizedPng = encoded(image, "png") + QByteArray(21 * 1024 * 1024, '\0');
    const Case cases[] = {
        {"JPEG", {{{Type::jpeg, encoded(image, "jpeg")}}}},
        {"TIFF", {{{Type::tiff, encoded(image, "tiff")}}}},
        {"PNG over 20 MiB falls back to TIFF",
         {{{Type::png, oversizedPng}, {Type::tiff, encoded(image, "tiff")}}}},
        {"undecodable HEIC, then a later item",
         {{{Type::heic, "not decodable here"}}, {{Type::png, encoded(image, "png")}}}},
    };
    // The hash and byte count belong to the stored PNG, not to the data offered. Only the
    // dimensions are compared with the source, since JPEG does not keep exact pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Captured> captured = copyAndRead(c.items);
        ASSERT_TRUE(captured);
        const ClipItem& item = captured->item;
        EXPECT_EQ(item.kind, ClipKind::image);
        EXPECT_EQ(item.text, "");
        EXPECT_EQ(item.width, 40);
        EXPECT_EQ(item.height, 30);
        const QByteArray& png = std::get<PasteboardContent::Png>(captured->payload).png;
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        EXPECT_EQ(item.bytes, png.size());
        EXPECT_EQ(item.hash, PasteboardContent::hash(png));
        EXPECT_EQ(decoded(png).size(), QSize(40, 30));
    }
    const QByteArray png = encoded(image, "png");
    EXPECT_EQ(std::get<PasteboardContent::Png>(copyAndRead({{{Type::png, png}}})->payload).png, png)
        << "a PNG is kept as offered";
    // With no other form to fall back on, an oversized PNG gives no entry.
    EXPECT_EQ(copyAndRead({{{Type::png, oversizedPng}}}), std::nullopt);
}

TEST_F(PasteboardContentTest, DecompressionBombIsNoPicture) {
    const test::ExpectMessages rejected({"exceeds the current allocation limit"});
    const QByteArray bomb = decompressionBomb();
    // The data is far below the byte limit for pictures, so the refusal has to come from the
    // claimed dimensions.
    ASSERT_LT(bomb.size(), 100'000);
    EXPECT_EQ(PasteboardContent::pixelSize(bomb), std::nullopt);
    // The same PNG bytes are offered under each picture type, so a label other than PNG does not
    // get round the check.
    for (const QString& type : PasteboardContent::imageTypes) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(copyAndRead({{{type, bomb}}}), std::nullopt);
    }
}

// Whether a picture is kept depends on its size alone, not on what ran before in the process: a fresh one
// has the toolkit's own decoding limit (128 MiB), which drawing a thumbnail used to raise.
TEST_F(PasteboardContentTest, OnePictureLimitWhateverRanBefore) {
    // The limit is global to the process. Restoring it in a destructor also covers an early return
    // from a failed ASSERT, which would otherwise leave a changed limit to later tests.
    struct ToolkitLimit {
        const int saved = QImageReader::allocationLimit();
        ~ToolkitLimit() { QImageReader::setAllocationLimit(saved); }
    } restore;
    // 244 MiB and 309 MiB once decoded.
    const QByteArray large = test::blackPng(8000, 8000);
    const QByteArray tooLarge = test::pngWithData(9000, 9000, test::PngColour::rgb, {});
    QTemporaryDir folder;
    const QString tooLargeFile = folder.filePath("too-large.png");
    QFile file(tooLargeFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tooLarge);
    // Closing flushes the data, so the thumbnail code finds the whole file when it opens the path.
    file.close();

    // 128 MiB is below both decoded sizes, 0 switches Qt's limit off, and 1024 MiB is above both.
    // The outcome must be the same each time: at four bytes a pixel, 8000 x 8000 is kept and 9000
    // x 9000 refused.
    for (const int toolkitLimit : {128, 0, 1024}) {
        SCOPED_TRACE(toolkitLimit);
        QImageReader::setAllocationLimit(toolkitLimit);
        const std::optional<Captured> captured = copyAndRead({{{Type::png, large}}});
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->item.width, 8000);
        EXPECT_EQ(captured->item.height, 8000);
        EXPECT_EQ(copyAndRead({{{Type::png, tooLarge}}}), std::nullopt);
        EXPECT_TRUE(EntryIcons::thumbnail(tooLargeFile).isNull());
    }
}

// The order of the types within an item does not decide: the file URL wins although the plain text
// is listed before it.
TEST_F(PasteboardContentTest, FilesWinOverTextAndTextOverPictures) {
    const QByteArray png = encoded(gradient(2, 2), "png");
    EXPECT_EQ(copyAndRead({{{Type::plainText, "caption"}, {Type::png, png}}})->item.kind, ClipKind::text);
    EXPECT_EQ(copyAndRead({{{Type::plainText, "/tmp/a"}, {Type::fileUrl, "file:///tmp/a"}, {Type::png, png}}})
                  ->item.kind,
              ClipKind::files);
    // No items at all, and one item without types, both give no entry.
    EXPECT_EQ(copyAndRead({}), std::nullopt);
    EXPECT_EQ(copyAndRead({{}}), std::nullopt);
}

// Trimming touches just the ends, so the inner line break stays: 11 + 1 + 6 = 18 characters on two
// lines. The prefix in the hash keeps a dictation from matching copied text with the same words.
TEST(PasteboardContentVoice, DictationIsTrimmedAndKeyedApartFromText) {
    const Captured captured = PasteboardContent::voice(" \n Hello there\nfriend \t");
    const ClipItem& item = captured.item;
    EXPECT_EQ(item.kind, ClipKind::voice);
    EXPECT_EQ(item.text, "Hello there\nfriend");
    EXPECT_EQ(item.length, 18);
    EXPECT_EQ(item.lines, 2);
    EXPECT_EQ(item.bytes, 18);
    EXPECT_EQ(item.hash, PasteboardContent::hash("voice\nHello there\nfriend"));
    EXPECT_NE(item.hash, PasteboardContent::hash("Hello there\nfriend"));
    EXPECT_EQ(captured.payload, PasteboardContent::Payload(
                                    PasteboardContent::Items{{{{Type::plainText, "Hello there\nfriend"}}}}));
    EXPECT_EQ(PasteboardContent::voice("").item.length, 0);
}

// The entry's own text differs from the plain text in the payload, so each result shows its
// source: the payload's plain text comes first, and the entry's text steps in when that is absent
// or not valid UTF-8.
TEST_F(PasteboardContentTest, EntriesGoBackAsStoredOrAsPlainText) {
    ClipItem text;
    text.kind = ClipKind::text;
    text.text = "stored text";
    const PasteboardContent::Items rich{
        {{{Type::plainText, "plain ✓"}, {Type::html, "<b>rich</b>"}}, {{Type::rtf, "{\\rtf1 second}"}}}};
    ClipItem files;
    files.kind = ClipKind::files;
    files.text = "/tmp/a b\n/tmp/c";
    // The RTF item does not belong to a files entry; writing the files back leaves it out.
    const PasteboardContent::Items urls{
        {{{Type::fileUrl, "file:///tmp/a%20b"}}, {{Type::fileUrl, "file:///tmp/c"}}, {{Type::rtf, "x"}}}};

    struct Case {
        const char* name;
        const ClipItem& item;
        PasteboardContent::Payload payload;
        bool plain;
        std::vector<PasteboardItem> written;
    };
    const Case cases[] = {
        {"text as stored", text, rich, false, rich.items},
        {"text as plain text", text, rich, true, {{{Type::plainText, "plain ✓"}}}},
        {"plain text of an entry without it",
         text,
         PasteboardContent::Items{{{{Type::rtf, "{\\rtf1 x}"}}}},
         true,
         {{{Type::plainText, "stored text"}}}},
        {"plain text that is not UTF-8",
         text,
         PasteboardContent::Items{{{{Type::plainText, "\xff\xfe"}}}},
         true,
         {{{Type::plainText, "stored text"}}}},
        {"files as stored",
         files,
         urls,
         false,
         {{{Type::fileUrl, "file:///tmp/a%20b"}}, {{Type::fileUrl, "file:///tmp/c"}}}},
        {"files as plain text", files, urls, true, {{{Type::plainText, "/tmp/a b\n/tmp/c"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pasteboard is shared by all cases, so the exact comparison also shows that a write
        // replaces what the previous one left.
        PasteboardContent::write(c.item, c.payload, c.plain, pasteboard);
        EXPECT_EQ(pasteboard.contents(), c.written);
    }

    ClipItem picture;
    picture.kind = ClipKind::image;
    const QByteArray png = encoded(gradient(5, 4), "png");
    // A picture has no plain form, so the flag changes nothing. It goes back as a single item, the
    // stored PNG bytes first and a TIFF made from them second, for programs that read just that.
    for (const bool plain : {false, true}) {
        PasteboardContent::write(picture, PasteboardContent::Png{png}, plain, pasteboard);
        // These checks stop the test before the indexing below could reach past the end.
        ASSERT_EQ(pasteboard.contents().size(), 1u);
        const PasteboardItem& item = pasteboard.contents()[0];
        ASSERT_EQ(item.size(), 2u);
        EXPECT_EQ(item[0], (PasteboardData{Type::png, png}));
        EXPECT_EQ(item[1].type, Type::tiff);
        EXPECT_EQ(decoded(item[1].data).size(), QSize(5, 4));
    }
}

} // namespace
} // namespace velto
