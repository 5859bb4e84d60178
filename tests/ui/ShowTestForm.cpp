// Shows the test form on the current display for a few seconds, for looking at its
// layout (docs/testform-*.png are taken from it). Not a test.
//
//   show_test_form [seconds]

#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"
#include "suite/testUnit.h"

#include <QTimer>

#include <array>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    static constexpr std::array modules{ui::ControlsModule, ui::FormsModule, testUnit::Module,
                                        sys::TModule{"ShowTestForm"}};
    return sys::RunProgram(modules, [seconds] {
        ui::Application->Initialize();
        testUnit::testForm = new testUnit::TtestForm(ui::Application);
        std::cout << "Screen density " << ui::Screen->PixelsPerInch() << ", form "
                  << testUnit::testForm->Width() << 'x' << testUnit::testForm->Height()
                  << std::endl;
        QTimer::singleShot(seconds * 1000, ui::Guarded([] { ui::Application->Terminate(); }));
        testUnit::testForm->ShowModal();
        testUnit::testForm->Close();
    });
}
