// The program's icon as a Qt icon engine over its files: a size is read when asked for and
// dropped once the caller has it.

#include "platform/runner/window/ProgramIcon.h"

#include "platform/report/ReportModel.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace GUITestRunner {

namespace {

struct TIconFile {
    int Side;
    QString Path;
    bool Raw; // ARGB32 pixels, else a PNG
};

// A raw file's side, from its length: a square of 4-byte pixels, else none.
int RawSide(qint64 bytes) {
    const auto side = static_cast<qint64>(std::llround(std::sqrt(static_cast<double>(bytes) / 4)));
    return side > 0 && side <= 4096 && side * side * 4 == bytes ? static_cast<int>(side) : 0;
}

// A PNG's side, from its header; 0 when it is no square PNG.
int PngSide(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray start = file.read(24);
    const auto size = report::PngSize(std::string_view(start.constData(), start.size()));
    return size && size->first == size->second ? size->first : 0;
}

// The pixels of a raw file. A resource stored as it is is read in place, where its bytes
// lie on the 4-byte boundary a QImage needs (rcc packs files one after another, so a file
// of another length before it can shift them); anything else (a file on disk, a compressed
// or shifted resource) is read into a copy of its own.
QImage RawPixels(const TIconFile& file) {
    const qint64 bytes = qint64(file.Side) * file.Side * 4;
    if (file.Path.startsWith(':')) {
        const QResource resource(file.Path);
        const uchar* data = resource.data();
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
            resource.size() == bytes && reinterpret_cast<quintptr>(data) % alignof(quint32) == 0) {
            return QImage(data, file.Side, file.Side, file.Side * 4, QImage::Format_ARGB32);
        }
    }
    QFile source(file.Path);
    if (!source.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray pixels = source.readAll();
    if (pixels.size() != bytes) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(pixels.constData()), file.Side, file.Side,
                  file.Side * 4, QImage::Format_ARGB32)
        .copy();
}

// Read as the PNGs they are: a reader left to detect the format loads every image plugin
// first (Qt's JPEG, GIF and ICO readers and the JPEG library), which no file here needs.
void ReadAsPng(QImageReader& reader) {
    reader.setAutoDetectImageFormat(false);
}

class TProgramIconEngine : public QIconEngine {
public:
    TProgramIconEngine(std::vector<TIconFile> files, int largestOffered)
        : files_(std::move(files))
        , largestOffered_(largestOffered) {}

    QIconEngine* clone() const override { return new TProgramIconEngine(files_, largestOffered_); }
    QString key() const override { return "TestProgramIcon"; }
    bool isNull() override { return files_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const TIconFile& file : files_) {
            if (file.Side <= largestOffered_) {
                sizes.append(QSize(file.Side, file.Side));
            }
        }
        return sizes;
    }

    // As Qt's own icons: never larger than asked, never scaled up.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const TIconFile* file = FileFor(size);
        if (!file) {
            return {};
        }
        const int side = std::min({file->Side, size.width(), size.height()});
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const TIconFile* file = FileFor(size);
        if (!file) {
            return {};
        }
        const QSize side = actualSize(size, mode, state);
        QPixmap pixmap;
        if (file->Raw) {
            QImage pixels = RawPixels(*file);
            if (side.width() < file->Side) {
                pixels = pixels.scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            // Kept as ARGB32, the format the window system is sent: no conversion either way.
            pixmap = QPixmap::fromImage(pixels, Qt::NoFormatConversion);
        } else {
            QImageReader reader(file->Path, "png");
            ReadAsPng(reader);
            if (side.width() < file->Side) {
                reader.setScaledSize(side);
            }
            pixmap = QPixmap::fromImage(reader.read());
        }
        if (mode != QIcon::Normal && mode != QIcon::Active && !pixmap.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        QRect place(QPoint(), drawn.size());
        place.moveCenter(rect.center());
        painter->drawPixmap(place, drawn);
    }

private:
    // The smallest file at least as large as asked, else the largest.
    const TIconFile* FileFor(const QSize& size) const {
        if (files_.empty()) {
            return nullptr;
        }
        const int wanted = std::min(size.width(), size.height());
        const auto fit =
            std::find_if(files_.begin(), files_.end(),
                         [wanted](const TIconFile& file) { return file.Side >= wanted; });
        return fit != files_.end() ? &*fit : &files_.back();
    }

    std::vector<TIconFile> files_; // by size, smallest first
    int largestOffered_;
};

} // namespace

QIcon ProgramIcon(const QString& folder, int largestOffered) {
    std::vector<TIconFile> files;
    for (QDirIterator entry(folder, QDir::Files, QDirIterator::Subdirectories); entry.hasNext();) {
        const QString path = entry.next();
        // The size from the file's length or header: nothing is decoded yet.
        const bool raw = path.endsWith(".argb32");
        const int side = raw ? RawSide(entry.fileInfo().size()) : PngSide(path);
        if (side > 0) {
            files.push_back({side, path, raw});
        }
    }
    // By size; of two files of one size the raw one, which needs no decoder.
    std::sort(files.begin(), files.end(), [](const TIconFile& a, const TIconFile& b) {
        return a.Side != b.Side ? a.Side < b.Side : a.Raw > b.Raw;
    });
    files.erase(
        std::unique(files.begin(), files.end(),
                    [](const TIconFile& a, const TIconFile& b) { return a.Side == b.Side; }),
        files.end());
    return QIcon(new TProgramIconEngine(std::move(files), largestOffered));
}

} // namespace GUITestRunner
