// libFuzzer harness for the layout reader: any text either loads (and then makes its
// windows and is freed) or raises EFilerError, and either way leaves no component, window
// or allocation behind. Any other exception escapes and counts as a crash. Each text is read
// twice: as the test form's layout, and as a user's form file (any root class, its handlers
// bound to nothing).

#include "platform/forms/StoredForm.h"
#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdCtrls.h"

#include <QApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The test form's published fields and handler under their own names, so that the
// program's own layout (the seed) loads in full and the mutations start from there.
class TFuzzForm : public ui::TForm {
public:
    ui::TPanel* Panel1 = nullptr;
    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TLabel* Label1 = nullptr;
    ui::TEdit* Edit1 = nullptr;
    ui::TLabeledEdit* LabeledEdit1 = nullptr;
    ui::TLabel* Label2 = nullptr;
    ui::TLabel* Label3 = nullptr;
    ui::TLabel* Label4 = nullptr;

    void FormClose(ui::TObject*, ui::TCloseAction& action) { action = ui::caFree; }

    TFuzzForm(std::string_view text)
        : TForm(ui::Application) {
        InitLayoutFromText(Published(), text, "fuzz.layout");
    }

    static const ui::TPublishedTable& Published() {
        static const ui::TPublishedTable table{
            "TtestForm",
            {ui::Field("Panel1", &TFuzzForm::Panel1), ui::Field("GroupBox1", &TFuzzForm::GroupBox1),
             ui::Field("Label1", &TFuzzForm::Label1), ui::Field("Edit1", &TFuzzForm::Edit1),
             ui::Field("LabeledEdit1", &TFuzzForm::LabeledEdit1),
             ui::Field("Label2", &TFuzzForm::Label2), ui::Field("Label3", &TFuzzForm::Label3),
             ui::Field("Label4", &TFuzzForm::Label4)},
            {ui::Method("FormClose", &TFuzzForm::FormClose)}};
        return table;
    }
};

constexpr std::array modules{ui::ControlsModule, ui::FormsModule};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never finalised: libFuzzer ends the process with exit(), after Qt's own statics are
    // gone, where freeing the QApplication crashes. Held by a static, so it is no leak.
    static auto* runtime = new sys::TRuntime(modules);
    runtime->Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto topLevels = QApplication::topLevelWidgets().size();
    try {
        auto* form = new TFuzzForm(text);
        form->HandleNeeded();
        delete form;
    } catch (const ui::EFilerError&) {
        // The reader's own refusal: the expected outcome for most inputs.
    }
    try {
        forms::TStoredForm form(ui::Application);
        form.Load(text, "fuzz.layout");
        form.HandleNeeded();
    } catch (const ui::EFilerError&) {
    }
    if (ui::Application->ComponentCount() != 0 ||
        QApplication::topLevelWidgets().size() != topLevels) {
        std::abort(); // something of the form outlived it
    }
    return 0;
}
