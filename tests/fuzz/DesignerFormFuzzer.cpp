// libFuzzer harness for a Qt Designer form's bytes to a checked form: any bytes either load
// (and are then shown, laid out, checked and pictured with their overlay, and freed) or
// raise EFormFileError, and either way leave no component, window or allocation behind.
// Any other exception escapes and counts as a crash.

#include "platform/forms/DesignerForm.h"
#include "platform/forms/DesignerModule.h"
#include "platform/forms/FormFile.h"
#include "platform/pictures/FormPicture.h"
#include "platform/pictures/LayoutChecks.h"
#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array modules{ui::ControlsModule, ui::FormsModule};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never finalised: libFuzzer ends the process with exit(), after Qt's own statics are
    // gone, where freeing the QApplication crashes. Held by a static, so it is no leak.
    static auto* runtime = new sys::TRuntime(modules);
    runtime->Initialize();
    forms::UseDesignerLoader(*TestProgramDesignerLoader());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto topLevels = QApplication::topLevelWidgets().size();
    // Images and resources are looked for beside this name, where there are none.
    const std::string file = "/nonexistent/fuzz.ui";
    for (const forms::TDesignerScaling scaling :
         {forms::TDesignerScaling::Fonts, forms::TDesignerScaling::Qt}) {
        std::vector<std::string> notes;
        try {
            auto form = forms::LoadDesignerForm(ui::Application, file, bytes, scaling, notes);
            form->ShowSettled();
            (void)pictures::CheckLayout(*form, 96);
            if (pictures::Picturable(*form) && form->Width() * form->Height() <= 1 << 20) {
                const QImage picture = pictures::PictureOfForm(*form);
                (void)pictures::OverlayPicture(picture, *form, 96);
            }
            form->Close();
        } catch (const forms::EFormFileError&) {
            // The file's own refusal: the expected outcome for most inputs.
        }
    }
    ui::Application->ProcessMessages(); // Qt's deferred deletions, if any
    if (ui::Application->ComponentCount() != 0 ||
        QApplication::topLevelWidgets().size() != topLevels) {
        std::abort(); // something of the form outlived it
    }
    return 0;
}
