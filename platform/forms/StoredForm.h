#pragma once

// A stored layout of the user's (the program's own format) as a form: any root class,
// handlers bound to nothing (a form under test runs none of its own code), and its design
// density kept, since loading rescales the form from it to the screen's.

#include "platform/ui/Forms.h"

#include <memory>
#include <string>
#include <string_view>

namespace forms {

// As the platform leaves it: positions, sizes and fonts rescaled from the design density,
// constraints untouched.
class TStoredForm : public ui::TForm {
public:
    explicit TStoredForm(ui::TComponent* owner)
        : TForm(owner) {}
    // Reads the layout; raises ui::EFilerError naming `file` and the line.
    void Load(std::string_view text, const std::string& file);
    // The density the layout was designed at (its PixelsPerInch, else 96).
    int DesignPixelsPerInch() const { return designPpi_; }

protected:
    void Loaded() override;

private:
    int designPpi_ = 96;
};

// The same form once the program's ScaleConstraints has run over it and every control on
// it, from the design density to the run's: its own class, so the report tells them apart.
class TStoredFormScaledConstraints : public TStoredForm {
public:
    using TStoredForm::TStoredForm;
};

// The root class a stored layout names ("object testForm: TMyForm" gives TMyForm), or
// empty when its first object line says none.
std::string RootClassOf(std::string_view text);

} // namespace forms
