// The program module TestProgram: the entry block.

#include "app/ProgramModules.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/StandardStreams.h"

#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QTimer>

#include <cstdio>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(GUITestRunner::Module, "TestProgram");

// The program's icon, every size rendered from its drawing, for all its windows (the window
// manager and the task bar pick the size they need).
void SetProgramIcon() {
    QIcon icon;
    for (QDirIterator file(":/icons", QDir::Files, QDirIterator::Subdirectories); file.hasNext();) {
        icon.addFile(file.next());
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
