#include "platform/pictures/FormPicture.h"

#include "platform/pictures/LayoutChecks.h"
#include "platform/pictures/PinnedLook.h"
#include "platform/ui/StdCtrls.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace pictures {

namespace {

const QColor BoundsColour(0x1f, 0x5f, 0xbf);
const QColor MinColour(0x12, 0x8a, 0x2e);
const QColor MaxColour(0xc8, 0x1e, 0x3c);

// Each channel of a pixel times alpha/255, rounded as Qt's raster engine rounds it, so that
// a blend done here gives QPainter's pixels.
constexpr std::uint32_t ByteMul(std::uint32_t pixel, std::uint32_t alpha) {
    std::uint32_t redBlue = (pixel & 0xff00ffu) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t alphaGreen = ((pixel >> 8) & 0xff00ffu) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
}

// The pixels of the last pictures given back, kept for the next of the same size: a run
// pictures forms of a few sizes again and again, and a new block of a megabyte costs a page
// fault per 4 KiB as it is first written, more than rendering into it. Pictures may be
// released on the encoder's threads.
class TPictureBlocks {
public:
    // Up to this many bytes are kept, in at most MaxKept blocks.
    static constexpr std::size_t MaxKeptBytes = std::size_t{48} << 20;
    static constexpr std::size_t MaxKept = 4;

    void* Take(std::size_t bytes) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            for (auto block = kept_.begin(); block != kept_.end(); ++block) {
                if (block->second == bytes) {
                    void* found = block->first;
                    keptBytes_ -= bytes;
                    kept_.erase(block);
                    return found;
                }
            }
        }
        return std::malloc(bytes); // null when none is left, as for Qt's own pictures
    }

    void Give(void* block, std::size_t bytes) noexcept {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (bytes <= MaxKeptBytes) {
                // The oldest make room: the sizes the run pictures now are the ones to keep.
                while (!kept_.empty() &&
                       (kept_.size() >= MaxKept || keptBytes_ + bytes > MaxKeptBytes)) {
                    std::free(kept_.front().first);
                    keptBytes_ -= kept_.front().second;
                    kept_.erase(kept_.begin());
                }
                kept_.emplace_back(block, bytes);
                keptBytes_ += bytes;
                return;
            }
        }
        std::free(block);
    }

private:
    std::mutex lock_;
    std::vector<std::pair<void*, std::size_t>> kept_;
    std::size_t keptBytes_ = 0;
};

TPictureBlocks& PictureBlocks() {
    // Never destroyed: a picture may outlive the static objects, and give its block back late.
    static TPictureBlocks& blocks = *new TPictureBlocks;
    return blocks;
}

struct TBlockInfo {
    void* Block;
    std::size_t Bytes;
};

// An RGB32 picture of `size` (not filled) on a kept block, which goes back when the last copy
// of the picture is gone.
QImage NewPicture(QSize size) {
    const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
    void* block = PictureBlocks().Take(bytes);
    if (!block) {
        return {}; // a null picture, as QImage gives when its pixels cannot be had
    }
    auto* info = new TBlockInfo{block, bytes};
    return QImage(
        static_cast<uchar*>(block), size.width(), size.height(), qsizetype(size.width()) * 4,
        QImage::Format_RGB32,
        [](void* given) {
            const std::unique_ptr<TBlockInfo> info(static_cast<TBlockInfo*>(given));
            PictureBlocks().Give(info->Block, info->Bytes);
        },
        info);
}

// Draws the edges a width and a height give from `origin`: a box when both are set, one
// edge of `span` length when only one is, nothing when neither (0 means no limit).
void DrawLimit(QPainter& painter, QPoint origin, int width, int height, QSize span) {
    if (width > 0 && height > 0) {
        painter.drawRect(QRect(origin, QSize(width, height)).adjusted(0, 0, -1, -1));
    } else if (width > 0) {
        const int x = origin.x() + width - 1;
        painter.drawLine(x, origin.y(), x, origin.y() + std::max(span.height(), 1) - 1);
    } else if (height > 0) {
        const int y = origin.y() + height - 1;
        painter.drawLine(origin.x(), y, origin.x() + std::max(span.width(), 1) - 1, y);
    }
}

// `control` at `origin` in the form; its children after it, each at its place in it. One
// tree for the platform's controls and a Qt Designer form's widgets (LayoutChecks).
void DrawControl(QPainter& painter, const TCheckedControl& control, QPoint origin, int density) {
    const QRect bounds(origin, control.Bounds.size());
    const int line = std::max(1, density / 96);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(BoundsColour, line, Qt::SolidLine));
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));

    painter.setPen(QPen(MinColour, 2 * line, Qt::DashLine));
    DrawLimit(painter, bounds.topLeft(), control.Minimum.width(), control.Minimum.height(),
              bounds.size());
    painter.setPen(QPen(MaxColour, 2 * line, Qt::DotLine));
    DrawLimit(painter, bounds.topLeft(), control.Maximum.width(), control.Maximum.height(),
              bounds.size());

    // The name in a small tag inside the top-left corner.
    const QString name = QString::fromStdString(control.Name);
    const QFontMetrics metrics(painter.font());
    const QRect tag(bounds.topLeft() + QPoint(line, line),
                    QSize(metrics.horizontalAdvance(name) + 4, metrics.height()));
    painter.fillRect(tag, QColor(255, 255, 255, 220));
    painter.setPen(BoundsColour);
    painter.drawText(tag, Qt::AlignCenter, name);
}

void DrawChildren(QPainter& painter, const TCheckedControl& parent, QPoint origin, int density) {
    for (const TCheckedControl& control : parent.Children) {
        const QPoint at = origin + control.Bounds.topLeft();
        DrawControl(painter, control, at, density);
        DrawChildren(painter, control, at, density);
    }
}

} // namespace

QRect BoundsInForm(const ui::TControl& control) {
    QPoint origin(control.Left(), control.Top());
    for (const ui::TWinControl* parent = control.Parent(); parent && parent->Parent();
         parent = parent->Parent()) {
        origin += QPoint(parent->Left(), parent->Top());
    }
    return QRect(origin, QSize(control.Width(), control.Height()));
}

std::string ControlName(const ui::TControl& control) {
    const ui::TWinControl* parent = control.Parent();
    if (dynamic_cast<const ui::TBoundLabel*>(&control) && parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            const auto* edit = dynamic_cast<const ui::TLabeledEdit*>(parent->Controls(i));
            if (edit && edit->EditLabel() == &control) {
                return edit->Name() + ".EditLabel";
            }
        }
    }
    if (!parent) {
        return control.ClassName(); // a form: its class says more than its variable's name
    }
    return control.Name().empty() ? control.ClassName() : control.Name();
}

qreal PictureRatio(const QWidget& window) {
    const qreal ratio = window.property(PictureRatioProperty).toReal();
    return ratio > 0 ? ratio : 1;
}

bool Picturable(ui::TForm& form) {
    const QSize size = form.Handle()->size() * PictureRatio(*form.Handle());
    return !size.isEmpty() && qint64{size.width()} * size.height() <= MaxPicturePixels;
}

QImage PictureOfForm(ui::TForm& form) {
    QWidget* window = form.Handle();
    window->ensurePolished();
    if (!Picturable(form)) {
        return {};
    }
    const qreal ratio = PictureRatio(*window);
    QImage picture = NewPicture(window->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(window->palette().color(QPalette::Window));
    window->render(&picture, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

QImage OverlayPicture(const QImage& picture, ui::TForm& form, int density) {
    if (picture.isNull()) {
        return {};
    }
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage overlay = NewPicture(source.size());
    if (overlay.isNull()) {
        return {};
    }
    // Drawn in the form's own pixels, its lines and names as thick as at the ratio's density.
    const qreal ratio = source.devicePixelRatio();
    overlay.setDevicePixelRatio(ratio);
    density = std::max(1, static_cast<int>(density / ratio));
    overlay.setDotsPerMeterX(source.dotsPerMeterX());
    overlay.setDotsPerMeterY(source.dotsPerMeterY());
    // Washed out, so that the drawn boxes stand out from the form's own lines: white at
    // 140/255 over each pixel, as QPainter blends it (premultiplied source over), in one pass
    // from the picture instead of a copy blended again.
    constexpr std::uint32_t White = 0x8c8c8c8cu; // qPremultiply(qRgba(255, 255, 255, 140))
    constexpr std::uint32_t Rest = 255 - 140;
    const std::size_t width = std::size_t(source.width());
    const int height = source.height();
    const auto* rows = source.constBits();
    auto* out = reinterpret_cast<std::uint32_t*>(overlay.bits()); // rows without padding
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(rows + y * source.bytesPerLine());
        std::uint32_t* to = out + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            to[x] = White + ByteMul(from[x], Rest);
        }
    }
    QPainter painter(&overlay);
    QFont font(QString::fromUtf8(PinnedFontFamily));
    font.setPixelSize(std::max(8, 10 * density / 96));
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    const TCheckedControl tree = ControlTree(form);
    DrawChildren(painter, tree, QPoint(0, 0), density);
    DrawControl(painter, tree, QPoint(0, 0), density);
    painter.end();
    return overlay;
}

namespace {

// Rows are deflated in bands of about this many bytes, each on a thread of its own: big enough
// that a band's fresh dictionary costs nothing measurable, small enough that a picture at 96
// ppi is a few bands. The bands depend on the picture alone, so the file does too.
constexpr std::size_t BandBytes = std::size_t{128} << 10;

// One deflater per thread, reset for each band: a new one allocates and touches a quarter of
// a megabyte of tables.
class TDeflater {
public:
    TDeflater() {
        // Raw deflate: the zlib wrapper and its checksum are written around the bands.
        // Level 1 is as small as the stronger levels on pictures of forms (large flat areas)
        // at a third of their time.
        if (deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~TDeflater() { deflateEnd(&stream_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Deflates `rows` rows from `first` as PNG scanlines (filter byte 0, then R, G, B) into
    // `out`; the last band finishes the stream, the others end on a byte boundary so that
    // the next band's blocks follow on.
    void Band(const QImage& picture, int first, int rows, bool last, std::string& out,
              std::uint32_t& adler) {
        deflateReset(&stream_);
        const std::size_t width = std::size_t(picture.width());
        line_.resize(1 + 3 * width);
        line_[0] = 0; // no filter: on pictures of forms none is smaller than Sub, Up or Paeth
        out.resize(std::max<std::size_t>(4096, rows * line_.size() / 8));
        std::size_t written = 0;
        adler = std::uint32_t(adler32(0, nullptr, 0));
        for (int y = first; y < first + rows; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            unsigned char* rgb = line_.data() + 1;
            for (std::size_t x = 0; x < width; ++x) {
                rgb[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
                rgb[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
                rgb[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
            }
            adler = std::uint32_t(adler32(adler, line_.data(), uInt(line_.size())));
            const bool end = y + 1 == first + rows;
            Feed(line_.data(), line_.size(), end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH,
                 out, written);
        }
        out.resize(written);
    }

private:
    void Feed(const unsigned char* data, std::size_t size, int flush, std::string& out,
              std::size_t& written) {
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = uInt(size);
        for (;;) {
            if (written == out.size()) {
                out.resize(2 * out.size());
            }
            const uInt room = uInt(std::min<std::size_t>(out.size() - written, 1u << 30));
            stream_.next_out = reinterpret_cast<unsigned char*>(out.data() + written);
            stream_.avail_out = room;
            const int status = deflate(&stream_, flush);
            written += room - stream_.avail_out;
            if (status == Z_STREAM_ERROR) {
                throw std::runtime_error("deflate failed");
            }
            // Done when the input is taken and, for a flush, all of its output is out.
            const bool taken = stream_.avail_in == 0;
            if (flush == Z_FINISH ? status == Z_STREAM_END
                                  : taken && (flush == Z_NO_FLUSH || stream_.avail_out != 0)) {
                return;
            }
        }
    }

    z_stream stream_{};
    std::vector<unsigned char> line_;
};

void PutBigEndian32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xffu));
    }
}

// A chunk: its length, type and data, and the checksum of type and data.
void PutChunk(QByteArray& png, const char* type, const QByteArray& data) {
    PutBigEndian32(png, std::uint32_t(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    PutBigEndian32(png,
                   std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + start,
                                       uInt(png.size() - start))));
}

// The bands of a picture deflated, shared with the pool's threads, which may start after the
// encoding is done (it does the bands no thread took itself).
struct TBands {
    QImage Picture;
    int RowsPerBand = 0;
    int Count = 0;
    std::vector<std::string> Out;
    std::vector<std::uint32_t> Adler;
    std::atomic<int> Next{0};
    std::mutex Lock;
    std::condition_variable Done;
    int Finished = 0;
    std::exception_ptr Failure;

    // Deflates bands until none is left to take.
    void Work() {
        thread_local TDeflater deflater;
        for (int band = Next++; band < Count; band = Next++) {
            std::exception_ptr failure;
            try {
                const int first = band * RowsPerBand;
                const int rows = std::min(RowsPerBand, Picture.height() - first);
                deflater.Band(Picture, first, rows, band + 1 == Count, Out[std::size_t(band)],
                              Adler[std::size_t(band)]);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(Lock);
            if (failure && !Failure) {
                Failure = failure;
            }
            if (++Finished == Count) {
                Done.notify_all();
            }
        }
    }
};

QByteArray EncodeRgb32(const QImage& picture) {
    const auto bands = std::make_shared<TBands>();
    bands->Picture = picture;
    const std::size_t line = 1 + 3 * std::size_t(picture.width());
    bands->RowsPerBand = int(std::max<std::size_t>(1, BandBytes / line));
    bands->Count = (picture.height() + bands->RowsPerBand - 1) / bands->RowsPerBand;
    bands->Out.resize(std::size_t(bands->Count));
    bands->Adler.resize(std::size_t(bands->Count));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = std::min(bands->Count - 1, pool->maxThreadCount());
    for (int i = 0; i < helpers; ++i) {
        pool->start([bands] { bands->Work(); });
    }
    bands->Work();
    {
        std::unique_lock<std::mutex> hold(bands->Lock);
        bands->Done.wait(hold, [&] { return bands->Finished == bands->Count; });
        if (bands->Failure) {
            std::rethrow_exception(bands->Failure);
        }
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutBigEndian32(header, std::uint32_t(picture.width()));
    PutBigEndian32(header, std::uint32_t(picture.height()));
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, filters, no interlace
    PutChunk(png, "IHDR", header);
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0) {
        QByteArray physical; // the density the picture was taken at, as Qt's own writer kept it
        PutBigEndian32(physical, std::uint32_t(picture.dotsPerMeterX()));
        PutBigEndian32(physical, std::uint32_t(picture.dotsPerMeterY()));
        physical.append('\x01'); // per metre
        PutChunk(png, "pHYs", physical);
    }
    std::size_t deflated = 0;
    for (const std::string& out : bands->Out) {
        deflated += out.size();
    }
    QByteArray data;
    data.reserve(qsizetype(deflated + 6));
    data.append("\x78\x01", 2); // deflate with a 32 KiB window, fastest level
    std::uint32_t adler = std::uint32_t(adler32(0, nullptr, 0));
    for (int band = 0; band < bands->Count; ++band) {
        const std::string& out = bands->Out[std::size_t(band)];
        data.append(out.data(), qsizetype(out.size()));
        const int first = band * bands->RowsPerBand;
        const int rows = std::min(bands->RowsPerBand, picture.height() - first);
        adler = std::uint32_t(adler32_combine(adler, bands->Adler[std::size_t(band)],
                                              z_off_t(std::size_t(rows) * line)));
    }
    PutBigEndian32(data, adler);
    PutChunk(png, "IDAT", data);
    PutChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace

QByteArray EncodePng(const QImage& picture) {
    if (picture.format() == QImage::Format_RGB32 && !picture.isNull()) {
        return EncodeRgb32(picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // For PNG, quality 80 is zlib's fastest level.
    writer.setQuality(80);
    writer.write(picture);
    return bytes;
}

namespace {

// The largest picture the program takes, decoded as it is taken (32 bits a pixel): any
// picture it writes, at any density, is read back within it.
constexpr qint64 MaxPictureBytes = MaxPicturePixels * 4;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whole MiB, rounded up, of `pixels` (below 2^62: a header's sides are below 2^31) at
// `bytesPerPixel`, in integers: the product itself may pass 2^64.
std::string MiB(std::uint64_t pixels, std::uint64_t bytesPerPixel) {
    constexpr std::uint64_t Mi = 1 << 20;
    const std::uint64_t mib =
        (pixels / Mi) * bytesPerPixel + ((pixels % Mi) * bytesPerPixel + Mi - 1) / Mi;
    return std::to_string(mib) + " MiB";
}

std::string TooLarge(qint64 width, qint64 height, int bytesPerPixel) {
    return "is " + std::to_string(width) + " × " + std::to_string(height) + " px, " +
           MiB(std::uint64_t(width) * std::uint64_t(height), std::uint64_t(bytesPerPixel)) +
           " decoded: larger than any picture of a form this program takes (" +
           MiB(std::uint64_t(MaxPicturePixels), 4) + " at most)";
}

// Why `png` is no whole PNG file of a size the program reads, found from its chunks alone,
// before Qt or libpng sees it (each would add lines of its own); empty when it is one.
std::string ChunksProblem(std::string_view png) {
    constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.starts_with(Signature)) {
        return png.size() < Signature.size() && Signature.starts_with(png)
                   ? "is cut short: it ends after " + std::to_string(png.size()) +
                         " bytes, within the signature of a PNG file"
                   : "is not a PNG file: it does not begin as one";
    }
    // The chunks, each its length, type, data and checksum: the header first, IEND last.
    qint64 width = 0;
    qint64 height = 0;
    bool ended = false;
    std::string cutIn; // the chunk the file ends in
    for (std::size_t at = Signature.size(); at < png.size() && !ended;) {
        if (png.size() - at < 8) {
            cutIn = "a chunk's length and type";
            break;
        }
        const std::uint32_t length = BigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        if (at == Signature.size() && (type != "IHDR" || length != 13)) {
            return "is not a PNG file: it does not begin with a PNG header";
        }
        if (png.size() - at - 8 < std::uint64_t{length} + 4) {
            cutIn = "its " + std::string(type) + " chunk";
            break;
        }
        if (type == "IHDR") {
            width = BigEndian32(png, at + 8);
            height = BigEndian32(png, at + 12);
            // PNG's own bounds, which libpng would refuse with a line of its own.
            if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
                return "is not a PNG picture: its header gives it " + std::to_string(width) +
                       " × " + std::to_string(height) + " px, which PNG does not allow";
            }
            // Told before the rest is looked at: such a picture is refused whatever follows.
            if (width * height > MaxPicturePixels) {
                return TooLarge(width, height, 4);
            }
        }
        ended = type == "IEND";
        at += std::size_t{length} + 12;
    }
    if (!ended) {
        return "is cut short: it ends after " + std::to_string(png.size()) + " bytes, " +
               (cutIn.empty() ? "before the chunk that ends a PNG file"
                              : "in the middle of " + cutIn);
    }
    return {};
}

} // namespace

TDecodedPng DecodePng(std::string_view png) {
    TDecodedPng decoded;
    decoded.Problem = ChunksProblem(png);
    if (!decoded.Problem.empty()) {
        return decoded;
    }
    QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const int bytesPerPixel = int(QImage::toPixelFormat(format).bitsPerPixel()) / 8;
    if (format != QImage::Format_Invalid &&
        qint64{size.width()} * size.height() * bytesPerPixel > MaxPictureBytes) {
        decoded.Problem = TooLarge(size.width(), size.height(), bytesPerPixel); // 16 bits a channel
        return decoded;
    }
    // Qt refuses to allocate more than its reading limit (128 MiB, passed by the program's
    // own pictures from 1737 ppi), a setting of the whole process. A picture of the right
    // size and format, made here, is read into in place, so this read alone goes past it,
    // as far as MaxPictureBytes.
    QImage picture;
    if (!size.isEmpty() && format != QImage::Format_Invalid) {
        picture = QImage(size, format);
    }
    if (!reader.read(&picture)) {
        decoded.Problem = "cannot be read as a PNG picture: " + reader.errorString().toStdString();
        return decoded;
    }
    decoded.Picture = std::move(picture);
    return decoded;
}

} // namespace pictures
