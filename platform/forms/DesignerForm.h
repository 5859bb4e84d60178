#pragma once

// A Qt Designer form (.ui) as a form of the platform: Qt's own loader builds its widgets
// (layouts, size policies, minimum and maximum sizes, fixed geometries, fonts), and the
// form's window is the widget it made, so that the form shows, closes, is pictured and is
// checked like any other. Its controls are those widgets: the layout checks read them.

#include "platform/ui/Forms.h"

#include <QFont>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// How a form designed in pixels meets a density other than 96.
enum class TDesignerScaling {
    // The run's font density, pixel sizes as they are: where text outgrows its controls.
    Fonts,
    // Qt's own: everything scaled by a device pixel ratio of density / 96, so the form's
    // layout is the one it has at 96.
    Qt,
};

// The form as the fonts model shows it; TDesignerFormQt is the same under Qt's scaling.
// Each is its own class so that the report and the warnings name the model.
class TDesignerForm : public ui::TForm {
public:
    // Takes the loaded top-level widget.
    TDesignerForm(ui::TComponent* owner, std::unique_ptr<QWidget> widget);
    ~TDesignerForm() override;

    // Shows the form and lets its layouts settle, then takes the widgets' sizes into the
    // form's own bounds and constraints.
    void ShowSettled();

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    void WidgetCreated() override;

private:
    void TakeGeometry(const QWidget& widget);
    std::unique_ptr<QWidget> widget_; // until the form's window is made of it
    QFont font_;
    bool ownFont_ = false;
};

class TDesignerFormQt : public TDesignerForm {
public:
    using TDesignerForm::TDesignerForm;

protected:
    void WidgetCreated() override;
};

// Loads `bytes` (the contents of `file`) with Qt's loader, as a form owned by `owner`.
// Custom classes the program cannot create become the class they extend, or a plain
// widget of the same geometry; images are looked for beside the file; each such
// substitution, each image not found and each property the widget does not have is a note
// (naming the line). A file that cannot be loaded raises EFormFileError.
std::unique_ptr<TDesignerForm> LoadDesignerForm(ui::TComponent* owner, const std::string& file,
                                                std::string_view bytes, TDesignerScaling scaling,
                                                std::vector<std::string>& notes);

} // namespace forms
