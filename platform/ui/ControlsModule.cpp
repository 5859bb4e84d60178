#include "platform/ui/ControlsModule.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

#include <QApplication>

#include <cstdlib>

namespace ui {

namespace {

// QApplication keeps references to these for its whole life.
int qtArgc = 1;
char qtProgramName[] = "TestProgram";
char* qtArgv[] = {qtProgramName, nullptr};

QApplication* ownedQtApplication = nullptr;

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

std::string MissingDisplay() {
    if (Named("QT_QPA_PLATFORM") || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) {
        return {};
    }
    return "The test runner needs a graphical display and DISPLAY names none: start it from "
           "a desktop session, or under a virtual display with xvfb-run -a.";
}

void InitializeControls() {
    // The platform works in device pixels and scales forms itself, so Qt must not scale.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!QCoreApplication::instance()) {
        ownedQtApplication = new QApplication(qtArgc, qtArgv);
    }
    // Windows are closed through their forms; Qt must not end anything on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    Screen = new TScreen();
    Application = new TApplication();
}

void FinalizeControls() {
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    delete ownedQtApplication;
    ownedQtApplication = nullptr;
}

void FinalizeForms() {
    if (Application) {
        Application->DestroyComponents();
    }
}

} // namespace ui
