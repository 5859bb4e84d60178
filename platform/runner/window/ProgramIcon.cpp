// The program's icon as a Qt icon engine over its PNG files: a size is decoded when asked for
// and dropped once the caller has it.

#include "platform/runner/window/ProgramIcon.h"

#include <QApplication>
#include <QDirIterator>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <utility>
#include <vector>

namespace GUITestRunner {

namespace {

struct TIconFile {
    int Side;
    QString Path;
};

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
        QImageReader reader(file->Path, "png");
        ReadAsPng(reader);
        const QSize side = actualSize(size, mode, state);
        if (side.width() < file->Side) {
            reader.setScaledSize(side);
        }
        QPixmap pixmap = QPixmap::fromImage(reader.read());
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
        // The size from the file's header: nothing is decoded yet.
        QImageReader reader(path, "png");
        ReadAsPng(reader);
        const QSize size = reader.size();
        if (size.isValid() && size.width() == size.height()) {
            files.push_back({size.width(), path});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const TIconFile& a, const TIconFile& b) { return a.Side < b.Side; });
    return QIcon(new TProgramIconEngine(std::move(files), largestOffered));
}

} // namespace GUITestRunner
