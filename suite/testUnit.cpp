/*
 * Lets the stored layout build the form: the constructor gives InitLayout a table that pairs
 * published names with members, and through it the layout fills the control pointers and binds the
 * close handler.
 */
#include "suite/testUnit.h"

#include "platform/ui/Layout.h"

namespace testUnit {

TtestForm* testForm = nullptr;

TtestForm::TtestForm(ui::TComponent* owner)
    : TForm(owner) {
    InitLayout(Published());
}

void TtestForm::FormClose(ui::TObject* /*Sender*/, ui::TCloseAction& Action) {
    Action = ui::caFree;
}

const ui::TPublishedTable& TtestForm::Published() {
    // A function-local static, so the table is built on the first call and shared by later forms.
    static const ui::TPublishedTable table{
        "TtestForm",
        {
            ui::Field("Panel1", &TtestForm::Panel1),
            ui::Field("GroupBox1", &TtestForm::GroupBox1),
            ui::Field("Label1", &TtestForm::Label1),
            ui::Field("Edit1", &TtestForm::Edit1),
            ui::Field("LabeledEdit1", &TtestForm::LabeledEdit1),
            ui::Field("Label2", &TtestForm::Label2),
            ui::Field("Label3", &TtestForm::Label3),
            ui::Field("Label4", &TtestForm::Label4),
        },
        {
            ui::Method("FormClose", &TtestForm::FormClose),
        },
    };
    return table;
}

} // namespace testUnit
