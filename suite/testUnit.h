#pragma once

// The module testUnit: the test form that the constraint tests create, rescale and close.

#include "platform/system/Runtime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace testUnit {

// An ordinary form with eight controls of five kinds, built from its stored layout
// (layouts/TtestForm.layout, designed at 120 pixels per inch). Its close handler makes
// every close free the form.
class TtestForm : public ui::TForm {
public:
    // Published component references, filled by the layout by name.
    ui::TPanel* Panel1 = nullptr;
    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TLabel* Label1 = nullptr;
    ui::TEdit* Edit1 = nullptr;
    ui::TLabeledEdit* LabeledEdit1 = nullptr;
    ui::TLabel* Label2 = nullptr;
    ui::TLabel* Label3 = nullptr;
    ui::TLabel* Label4 = nullptr;

    // Published: the layout binds it to OnClose. Answers caFree, whatever was proposed.
    void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);

    explicit TtestForm(ui::TComponent* owner);

    // The published fields and methods above, for the layout reader.
    static const ui::TPublishedTable& Published();
};

// The form created last; empty at start and never cleared.
extern TtestForm* testForm;

// Nothing to do at start-up or shut-down.
inline constexpr sys::TModule Module{"testUnit"};

} // namespace testUnit
