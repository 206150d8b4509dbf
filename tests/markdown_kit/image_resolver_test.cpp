/*
 * Checks what becomes of an image source written in a document: it stays as it is, turns into a
 * file URL, or turns into a cid: reference with the bytes kept as an attachment. The fixture lays
 * out real files below a temporary home, because the answer depends on what is on disk. A resolver
 * keeps its attachments, notices and earlier answers from call to call, so the order of calls
 * matters within one resolver and a new one starts afresh.
 */
#include "markdown_kit/image_resolver.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

using Images = MarkdownPreview::Images;

// Begins as a PNG file does but holds no complete picture, so a test that accepts it shows that
// the start of the file is enough.
const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// A document folder "docs" below a temporary home, with images and look-alikes around it.
class ImageResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All these files hold the same PNG bytes, so text.txt and noext can be refused for their
        // names alone. home.gif holds them too and still gets a file URL: the content is compared
        // with the type for attachments.
        for (const char* name : {"docs/a.png", "docs/my pic.png", "docs/UPPER.PNG", "docs/bad%zz.png",
                                 "docs/sub/x.png", "docs/text.txt", "docs/noext", "up.png", "home.gif"})
            home.write(name, pngBytes);
        home.write("docs/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
        // A directory with an image's name, which must be refused although it exists.
        QDir(home.path()).mkpath("docs/folder.png");
        // The two sides of the size limit: exactly the limit is accepted, one byte more is not.
        sized("docs/limit.png", ImageResolver::sizeLimit);
        sized("docs/over.png", ImageResolver::sizeLimit + 1);
    }

    // A PNG file of `size` bytes: the signature, then zeros.
    void sized(const QString& relative, qint64 size) {
        QFile file(home.file(relative));
        // A failed ASSERT leaves just this helper; SetUp carries on with the next file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes);
        ASSERT_TRUE(file.resize(size));
    }

    // The last argument is the folder that "~/" stands for, so the tests never depend on the real
    // home.
    ImageResolver resolver(Images mode) const { return ImageResolver(home.file("docs"), mode, home.path()); }
    // Full encoding turns the space of "my pic.png" into %20 and the percent sign of "bad%zz.png"
    // into %25.
    QString url(const QString& relative) const {
        return QUrl::fromLocalFile(home.file(relative)).toString(QUrl::FullyEncoded);
    }

    test::TempHome home;
};

TEST_F(ImageResolverTest, ResolvesLocalImagesToFileURLs) {
    struct Case {
        QString source;
        QString expected; // empty: the source comes back unchanged
    };
    // Surrounding blanks, the no-break and ideographic spaces among them, are dropped, but a
    // trailing newline is not. Query and fragment are cut and percent escapes decoded, so
    // my%20pic.png?size=2#top finds "my pic.png"; an invalid escape such as %zz stays literal. A
    // file URL may have an empty host or localhost, but no other server, no relative path and no
    // raw space.
    const Case cases[] = {
        {"a.png", url("docs/a.png")},
        {"./sub/../a.png", url("docs/a.png")},
        {"my%20pic.png?size=2#top", url("docs/my pic.png")},
        {" \t\u00a0sub/x.png\u3000", url("docs/sub/x.png")},
        {"../up.png", url("up.png")},
        {"~/home.gif", url("home.gif")},
        {home.file("up.png"), url("up.png")},
        {"FILE://" + home.file("docs/a.png"), url("docs/a.png")},
        {"file://localhost" + home.file("docs/sub/../a.png"), url("docs/a.png")},
        {"UPPER.PNG", url("docs/UPPER.PNG")},
        {"bad%zz.png", url("docs/bad%zz.png")},
        {"limit.png", url("docs/limit.png")},
        // Unchanged:
        {"", ""},
        {"#figure", ""},
        {"  #figure", ""},
        {"https://example.com/a.png", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"cid:image1", ""},
        {"mailto:someone@example.com", ""},
        {"C:/docs/a.png", ""},
        {"file:a.png", ""},
        {"file://server/docs/a.png", ""},
        {"file://" + home.file("docs/my pic.png"), ""},
        {"text.txt", ""},
        {"noext", ""},
        {"folder.png", ""},
        {"over.png", ""},
        {"missing.png", ""},
        {"a.png\n", ""},
    };
    ImageResolver fileURLs = resolver(Images::fileURLs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(fileURLs.resolve(c.source), c.expected.isEmpty() ? c.source : c.expected);
    }
    // File URLs leave the loading to the viewer, so nothing is collected even after successful
    // answers.
    EXPECT_TRUE(fileURLs.attachments().empty());
}

TEST_F(ImageResolverTest, CollectsAttachmentsOncePerSource) {
    ImageResolver attachments = resolver(Images::attachments);
    // Answers are remembered by the source text, not by the file: "a.png" gets image1 twice, while
    // "./a.png" gets image3 with the same bytes. The refused text.txt uses up no number, so
    // limit.png is image4.
    EXPECT_EQ(attachments.resolve("a.png"), "cid:image1");
    EXPECT_EQ(attachments.resolve("logo.svg"), "cid:image2");
    EXPECT_EQ(attachments.resolve("a.png"), "cid:image1");
    EXPECT_EQ(attachments.resolve("./a.png"), "cid:image3");
    EXPECT_EQ(attachments.resolve("text.txt"), "text.txt");
    EXPECT_EQ(attachments.resolve("limit.png"), "cid:image4");

    const auto& collected = attachments.attachments();
    ASSERT_EQ(collected.size(), 4u);
    EXPECT_EQ(collected.at("image1"), (MarkdownPreview::Attachment{pngBytes, "image/png"}));
    EXPECT_EQ(collected.at("image2").contentType, "image/svg+xml");
    EXPECT_EQ(collected.at("image3"), collected.at("image1"));
    EXPECT_EQ(collected.at("image4").data.size(), ImageResolver::sizeLimit);
}

TEST_F(ImageResolverTest, AttachesOnlyRegularFilesThatStartAsTheirTypeSays) {
    // The text is a marker: the end of the test searches the attachments for "root:".
    home.write("secret.txt", "root:$6$hash:19000:0:99999:7:::\n");
    ASSERT_TRUE(QFile::link(home.file("secret.txt"), home.file("docs/shadow.png")));
    ASSERT_TRUE(QFile::link(home.file("docs/a.png"), home.file("docs/linked.png")));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // resolver that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("docs/pipe.png")).constData(), 0600), 0);
    // This device never reaches an end of file, so it has to be refused by its kind rather than by
    // reading it through.
    ASSERT_TRUE(QFile::link("/dev/zero", home.file("docs/zero.png")));
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946");
    const QByteArray gif = "GIF89a\x01\x00\x01\x00";
    home.write("docs/photo.jpg", jpeg);
    home.write("docs/photo.png", jpeg);
    home.write("docs/anim.gif", gif);
    home.write("docs/fake.svg", "body { color: red; }");
    // A byte-order mark, blanks and an XML declaration may stand before the svg element, whereas
    // fake.svg has a stylesheet's text and is refused.
    home.write("docs/bom.svg", "\xEF\xBB\xBF\n <?xml version='1.0'?><svg/>");
    struct Case {
        const char* source;
        bool attached;
    };
    const Case cases[] = {
        {"shadow.png", false}, // a link to a file that is no image
        {"linked.png", true},  // a link to a real image
        {"pipe.png", false},   // a FIFO: refused without waiting for a writer
        {"zero.png", false},   // a device
        {"photo.jpg", true},
        {"photo.png", false}, // a JPEG named like a PNG
        {"anim.gif", true},
        {"fake.svg", false},
        {"bom.svg", true},
    };
    ImageResolver attachments = resolver(Images::attachments);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(attachments.resolve(c.source).startsWith("cid:"), c.attached);
    }
    // Holds for all collected attachments, whichever source they came under, so the linked text
    // cannot slip in through another row.
    for (const auto& [id, attachment] : attachments.attachments())
        EXPECT_FALSE(attachment.data.contains("root:")) << id.toStdString();
}

// The picture's size comes from the measure a program hands in; a picture it cannot measure is shown, and
// only attachments are measured: a file URL's picture is the viewer's to load.
TEST_F(ImageResolverTest, MeasuresAttachmentsAndLeavesOutThoseOfTooManyPixels) {
    using Extent = MarkdownPreview::PictureExtent;
    // The measure returns whatever the loop last put here; nullopt stands for a picture that
    // cannot be measured.
    std::optional<Extent> size;
    int measured = 0;
    const auto measure = [&](const QByteArray& picture) {
        EXPECT_EQ(picture, pngBytes);
        ++measured;
        return size;
    };
    struct Case {
        const char* name;
        std::optional<Extent> size;
        bool attached;
    };
    // Width, height and frames multiply up to 100,000,000: 10000 x 10000 passes and 10000 x 10001
    // does not; 1000 x 1000 passes with 100 frames and fails with 101. Two billion squared
    // overflows an int but fits 64 bits, and times 2^62 it fits neither, so the limit must be
    // checked without trusting a plain product.
    const Case cases[] = {
        {"unknown", std::nullopt, true},
        {"exactly the limit", Extent{QSize(10000, 10000)}, true},
        {"one row more", Extent{QSize(10000, 10001)}, false},
        {"too large for an int product", Extent{QSize(2'000'000'000, 2'000'000'000)}, false},
        {"an animation at the limit", Extent{QSize(1000, 1000), 100}, true},
        {"an animation of one frame more", Extent{QSize(1000, 1000), 101}, false},
        {"frames too many for any product", Extent{QSize(2'000'000'000, 2'000'000'000), 1LL << 62}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size = c.size;
        // A new resolver for each case, because the same one would answer "a.png" from memory and
        // not measure again.
        ImageResolver attachments(home.file("docs"), Images::attachments, home.path(), measure);
        EXPECT_EQ(attachments.resolve("a.png").startsWith("cid:"), c.attached);
        // A picture left out for its size is announced by exactly one notice; an attached one
        // brings none.
        EXPECT_EQ(attachments.notices().size(), c.attached ? 0 : 1);
    }
    // One measurement for each of the seven cases. The count must stay the same after the file URL
    // below.
    EXPECT_EQ(measured, 7);
    ImageResolver fileURLs(home.file("docs"), Images::fileURLs, home.path(), measure);
    EXPECT_EQ(fileURLs.resolve("a.png"), url("docs/a.png"));
    EXPECT_EQ(measured, 7);
}

TEST_F(ImageResolverTest, RemembersFailuresWithinOneRender) {
    ImageResolver fileURLs = resolver(Images::fileURLs);
    // The file does not exist yet. This failure is kept, so creating the file changes nothing for
    // this resolver, and one document shows the same source the same way throughout.
    EXPECT_EQ(fileURLs.resolve("late.png"), "late.png");
    home.write("docs/late.png", pngBytes);
    EXPECT_EQ(fileURLs.resolve("late.png"), "late.png");
    EXPECT_EQ(resolver(Images::fileURLs).resolve("late.png"), url("docs/late.png"));
}

TEST_F(ImageResolverTest, LeavesEverySourceAloneWithoutImages) {
    ImageResolver none = resolver(Images::none);
    // These files exist and would resolve in the other modes, so it is the mode that leaves them
    // alone.
    for (const QString& source : QStringList{"a.png", "~/home.gif", "file://" + home.file("up.png")})
        EXPECT_EQ(none.resolve(source), source);
    EXPECT_TRUE(none.attachments().empty());
}

TEST_F(ImageResolverTest, NamesTheLocalFileOfASource) {
    // Naming the file works even in the mode without images, and the file need not exist. From
    // docs, ../../etc/../up.png climbs above the home and cleans to up.png beside it. A source
    // that is not local gives no URL.
    EXPECT_EQ(resolver(Images::none).localURL("sub/x.png#frag"),
              QUrl::fromLocalFile(home.file("docs/sub/x.png")));
    EXPECT_EQ(resolver(Images::none).localURL("../../etc/../up.png"),
              QUrl::fromLocalFile(QDir::cleanPath(home.path() + "/../up.png")));
    EXPECT_FALSE(resolver(Images::none).localURL("https://example.com/x.png"));
}

} // namespace
} // namespace velto
