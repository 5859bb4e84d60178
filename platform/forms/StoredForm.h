#pragma once

// A stored layout of the user's (the program's own format) as a form: any root class,
// handlers bound to nothing (a form under test runs none of its own code), and its design
// density kept, since loading rescales the form from it to the screen's.

#include "platform/ui/Forms.h"

#include <functional>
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
    // Called as loading ends, just before the platform rescales the form from `design` to
    // `screen` pixels per inch (only when it does).
    virtual void BeforeRescale(int /*screen*/, int /*design*/) {}

private:
    int designPpi_ = 96;
};

// The program's rescaling of one control's constraints, from `oldPpi` to `newPpi`.
using TConstraintScaler = std::function<void(ui::TControl& control, int newPpi, int oldPpi)>;

// The same form with the program's ScaleConstraints run over it and every control on it,
// from the design density to the screen's, as the platform rescales the rest: what the form
// looks like when its constraints grow and shrink with it. Its own class, so that the report
// tells the two apart.
class TStoredFormScaledConstraints : public TStoredForm {
public:
    TStoredFormScaledConstraints(ui::TComponent* owner, TConstraintScaler scaler)
        : TStoredForm(owner)
        , scaler_(std::move(scaler)) {}

protected:
    // Before the sizes are rescaled, so that each is kept within constraints at the same
    // density: after, a size the old constraints clamped would stay clamped.
    void BeforeRescale(int screen, int design) override;

private:
    TConstraintScaler scaler_;
};

// The root class a stored layout names ("object testForm: TMyForm" gives TMyForm), or
// empty when its first object line says none.
std::string RootClassOf(std::string_view text);

} // namespace forms
