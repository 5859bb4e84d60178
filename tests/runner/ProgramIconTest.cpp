// The program's icon read from its files on demand: the window manager is offered the sizes
// up to the limit, each size is the pixels of its own file, a larger request is served from a
// larger file scaled down (never one scaled up), raw pixel files serve as PNGs do and before a
// PNG of their size, and a folder without icon files gives no icon.

#include "platform/runner/window/ProgramIcon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QTemporaryDir>

namespace {

using GUITestRunner::ProgramIcon;

// Each size a picture of its own: a colour of its own and a corner mark, so that a size read
// from the wrong file, scaled or shifted shows.
QImage Drawn(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(side % 360, 200, 220, 255));
    image.setPixelColor(0, 0, Qt::transparent);
    return image;
}

class ProgramIconFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Written in no order of size, one folder a size, as the package lays them out.
        for (const int side : {128, 16, 256, 48, 32}) {
            ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::number(side)));
            ASSERT_TRUE(Drawn(side).save(Path(side), "PNG"));
        }
    }
    QString Path(int side) const { return folder_.path() + QString("/%1/icon.png").arg(side); }
    QString Folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(ProgramIconFolder, OffersTheSizesUpToTheLimitSmallestFirst) {
    const QIcon icon = ProgramIcon(Folder(), 128);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(128, 128)}));
    EXPECT_EQ(ProgramIcon(Folder(), 256).availableSizes().size(), 5);
    EXPECT_EQ(ProgramIcon(Folder(), 8).availableSizes(), QList<QSize>());
}

TEST_F(ProgramIconFolder, EachSizeIsItsOwnFilesPixels) {
    const QIcon icon = ProgramIcon(Folder(), 128);
    for (const int side : {16, 32, 48, 128, 256}) {
        EXPECT_EQ(Pixels(icon.pixmap(QSize(side, side))), Drawn(side)) << side;
    }
    // Asked again, read again: the same pixels.
    EXPECT_EQ(Pixels(icon.pixmap(QSize(32, 32))), Drawn(32));
}

TEST_F(ProgramIconFolder, ALargerRequestIsScaledDownFromALargerFileNeverUp) {
    const QIcon icon = ProgramIcon(Folder(), 128);
    const struct {
        int Asked, Given, From;
    } cases[] = {
        {24, 24, 32},    // between two files: the larger one, scaled down
        {192, 192, 256}, // above the offered sizes: the files still serve it
        {512, 256, 256}, // above every file: the largest, as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(icon.actualSize(QSize(c.Asked, c.Asked)), QSize(c.Given, c.Given)) << c.Asked;
        const QImage got = Pixels(icon.pixmap(QSize(c.Asked, c.Asked)));
        ASSERT_EQ(got.size(), QSize(c.Given, c.Given)) << c.Asked;
        // The middle pixel tells the file the size came from.
        EXPECT_EQ(got.pixelColor(c.Given / 2, c.Given / 2), Drawn(c.From).pixelColor(1, 1))
            << c.Asked;
    }
}

// Raw pixels (ARGB32 in the machine's byte order) as the build writes them.
bool WriteRaw(const QString& path, const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()) ==
               pixels.sizeInBytes();
}

// Raw files beside the PNGs: at 32 both (the raw one drawn otherwise, to tell them apart),
// at 64 raw only, and one whose length is no square of pixels.
class ProgramIconRawFiles : public ProgramIconFolder {
protected:
    void SetUp() override {
        ProgramIconFolder::SetUp();
        ASSERT_TRUE(QDir(Folder()).mkpath("64"));
        ASSERT_TRUE(WriteRaw(Raw(32), Drawn(33).scaled(32, 32)));
        ASSERT_TRUE(WriteRaw(Raw(64), Drawn(64)));
        QFile odd(Folder() + "/64/odd.argb32");
        ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
        odd.write(QByteArray(4 * 40 * 41, '\x7f'));
    }
    QString Raw(int side) const { return Folder() + QString("/%1/icon.argb32").arg(side); }
};

TEST_F(ProgramIconRawFiles, ServeTheirSizesBeforeAPngOfTheSameSize) {
    const QIcon icon = ProgramIcon(Folder(), 128);
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48),
                                                   QSize(64, 64), QSize(128, 128)}))
        << "one entry a size; the odd file is none";
    EXPECT_EQ(Pixels(icon.pixmap(QSize(32, 32))), Drawn(33).scaled(32, 32)) << "the raw one";
    EXPECT_EQ(Pixels(icon.pixmap(QSize(64, 64))), Drawn(64));
    EXPECT_EQ(Pixels(icon.pixmap(QSize(16, 16))), Drawn(16)) << "the PNG, where no raw file is";
}

TEST_F(ProgramIconRawFiles, ALargerRequestIsScaledDownFromARawFile) {
    const QIcon icon = ProgramIcon(Folder(), 128);
    const QImage got = Pixels(icon.pixmap(QSize(56, 56)));
    ASSERT_EQ(got.size(), QSize(56, 56));
    EXPECT_EQ(got.pixelColor(28, 28), Drawn(64).pixelColor(1, 1));
}

// The icon as the program embeds it: each offered size is raw pixels, stored as they are on
// a 4-byte boundary (so the window reads them in place), and they are the pixels of the PNG
// of that size, in the byte order the build wrote them in.
TEST(ProgramIcon, TheEmbeddedSizesAreThePngsPixelsStoredAsTheyAre) {
    const QIcon icon = ProgramIcon(":/icons", PROGRAM_ICON_OFFERED);
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    int raw = 0;
    for (QDirIterator entry(":/icons", QDir::Files, QDirIterator::Subdirectories);
         entry.hasNext();) {
        const QString path = entry.next();
        if (!path.endsWith(".argb32")) {
            continue;
        }
        ++raw;
        const QResource resource(path);
        EXPECT_EQ(reinterpret_cast<quintptr>(resource.data()) % 4, 0u) << path.toStdString();
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << path.toStdString();
        const QString png =
            PROGRAM_ICON_DIR + path.mid(QString(":/icons").size()).replace(".argb32", ".png");
        const QImage drawn = QImage(png).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull()) << png.toStdString();
        EXPECT_EQ(Pixels(icon.pixmap(drawn.size())), drawn) << png.toStdString();
    }
    EXPECT_EQ(raw, icon.availableSizes().size()) << "every offered size raw";
}

TEST(ProgramIcon, AFolderWithoutPngsGivesNoIcon) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile text(folder.path() + "/readme.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no icon here\n");
    text.close();
    EXPECT_TRUE(ProgramIcon(folder.path(), 128).isNull());
    EXPECT_TRUE(ProgramIcon(folder.path() + "/missing", 128).isNull());
}

} // namespace
