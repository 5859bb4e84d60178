// The program module TestProgram: the entry block.

#include "app/ProgramModules.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/runner/window/ProgramIcon.h"
#include "platform/runner/window/WindowForms.h"
#include "platform/system/StandardStreams.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(GUITestRunner::Module, "TestProgram");

// The program's icon for all its windows. The window manager is offered the sizes up to
// PROGRAM_ICON_OFFERED, 128 pixels (the title bar's, the task bar's, the window switcher's; a
// desktop that wants more reads the installed theme's icons), embedded as raw pixels; each
// is read only while it is sent, since the window manager keeps its own copy. Eight sizes
// decoded and kept, and the window system's copy of each, cost the program's start-up most
// of a megabyte of memory.
void SetProgramIcon() {
    QApplication::setWindowIcon(GUITestRunner::ProgramIcon(":/icons", PROGRAM_ICON_OFFERED));
}

// The icon is the window manager's, not part of the window's first frame, and decoding its
// sizes (and finding their image reader) costs start-up milliseconds: it is set once the
// first frame has been painted.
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
    // The user's form files (File › Open forms…), their stored forms' constraints scaled by
    // the program's own ScaleConstraints; freed with the window.
    GUITestRunner::SetOnRunnerCreated([](GUITestRunner::TGUITestRunner& window) {
        forms::TFormsSettings settings;
        settings.ScaleConstraints = [](ui::TControl& control, int newPpi, int oldPpi) {
            DpiScaling::ScaleConstraints(&control, newPpi, oldPpi);
        };
        new GUITestRunner::TWindowForms(window, std::move(settings),
                                        GUITestRunner::FormsListPath());
    });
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
