// The thumbnails of picture entries, read from the files the store keeps.
#include "velto/clipboard_history/entry_icons.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(EntryIconsTest, ThumbnailsKeepThePicturesColours) {
    // Pictures a few tools store with a palette: one bit a pixel, or eight.
    // Small ones are read whole, large ones (what ImageMagick writes for a plain orange 300 by 200) at the
    // thumbnail's size where the format allows it.
    struct Case {
        const char* name;
        QImage::Format format;
        QSize size;
    };
    const Case cases[] = {
        {"1-bit palette", QImage::Format_Mono, {64, 48}},
        {"8-bit palette", QImage::Format_Indexed8, {64, 48}},
        {"true colour", QImage::Format_RGB32, {64, 48}},
        {"large 1-bit palette", QImage::Format_Mono, {300, 200}},
        {"large 8-bit palette", QImage::Format_Indexed8, {300, 200}},
        {"large true colour", QImage::Format_RGB32, {300, 200}},
    };
    QTemporaryDir folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QImage picture(test.size, test.format);
        if (picture.colorCount() > 0 || test.format == QImage::Format_Indexed8) {
            picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
            picture.fill(0);
        } else {
            picture.fill(QColor(255, 0, 0));
        }
        const QString path = folder.filePath(QString::fromLatin1(test.name) + ".png");
        ASSERT_TRUE(picture.save(path, "png"));

        const QImage thumbnail = EntryIcons::thumbnail(path);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_LE(thumbnail.width(), EntryIcons::iconBoxWidth);
        EXPECT_LE(thumbnail.height(), EntryIcons::iconBoxHeight);
        for (int y = 0; y < thumbnail.height(); ++y) {
            for (int x = 0; x < thumbnail.width(); ++x)
                ASSERT_EQ(QColor(thumbnail.pixel(x, y)).name().toStdString(), "#ff0000") << x << ", " << y;
        }
    }
}

// A link planted where the store keeps a picture shows nothing of what it points to.
TEST(EntryIconsTest, ALinkInPlaceOfAPictureGivesNoThumbnail) {
    QTemporaryDir folder;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath("outside.png"), "png"));
    ASSERT_TRUE(QFile::link(folder.filePath("outside.png"), folder.filePath("entry.png")));
    EXPECT_FALSE(EntryIcons::thumbnail(folder.filePath("outside.png")).isNull());
    EXPECT_TRUE(EntryIcons::thumbnail(folder.filePath("entry.png")).isNull());
}

} // namespace
} // namespace velto
