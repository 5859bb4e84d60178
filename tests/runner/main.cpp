// Runs the runner's tests with the platform's controls module started, as the program
// does, and with every settings store pointed at a temporary folder.

#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The native store must never be the user's own.
    QTemporaryDir nativeStore;
    qputenv("XDG_CONFIG_HOME", nativeStore.path().toUtf8());
    ui::InitializeControls();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nativeStore.path());
    const int result = RUN_ALL_TESTS();
    ui::FinalizeForms();
    ui::FinalizeControls();
    return result;
}
