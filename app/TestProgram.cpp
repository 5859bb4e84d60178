// The program module TestProgram: the entry block.

#include "app/ProgramModules.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/StandardStreams.h"

#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(GUITestRunner::Module, "TestProgram");

// The program's icon, every size rendered from its drawing, for all its windows (the window
// manager and the task bar pick the size they need). Read as the PNGs they are: a reader left
// to detect the format loads every image plugin first (Qt's JPEG, GIF and ICO readers and
// the JPEG library: a few hundred kilobytes and a millisecond that no picture here needs).
void SetProgramIcon() {
    QIcon icon;
    for (QDirIterator file(":/icons", QDir::Files, QDirIterator::Subdirectories); file.hasNext();) {
        QImageReader reader(file.next(), "png");
        reader.setAutoDetectImageFormat(false);
        if (QImage image = reader.read(); !image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(std::move(image)));
        }
    }
    QApplication::setWindowIcon(icon);
}

// The icon is the window manager's, not part of the window's first frame, and decoding its
// eight sizes (and finding their image reader) costs start-up milliseconds: it is set once
// the first frame has been painted.
class TIconAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { SetProgramIcon(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The runner window's modal loop is the program's main loop; an exception leaving it is
// shown by the runtime's top-level handler (the application's error box) and gives exit
// code 1.
void EntryBlock() {
    ui::Application->Initialize();
    qApp->installEventFilter(new TIconAfterFirstPaint);
    GUITestRunner::RunRegisteredTests();
}

} // namespace

int main() {
    sys::OpenClosedStandardStreams();
    // Without a display Qt would abort; say what is missing and end as a usage error.
    if (const std::string missing = ui::MissingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 2;
    }
    return sys::RunProgram(ProgramModules, EntryBlock);
}
