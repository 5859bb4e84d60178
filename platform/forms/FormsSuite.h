#pragma once

// Form files as tests: a suite "Forms" with one test per file, named after the file. Each
// test loads its form at the run's density, shows it (offscreen in the console) and closes
// it, so that whatever pictures and checks the forms a test closes (the run's pictures
// listener) does so for it. It fails only when its form cannot be loaded.
//
// A stored layout closes two forms: as the platform leaves it, and after ScaleConstraints
// from its design density to the run's. A Qt Designer form closes one, in the scaling
// model chosen.

#include "platform/forms/DesignerForm.h"
#include "platform/forms/StoredForm.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/Controls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

inline constexpr std::string_view FormsSuiteName = "Forms";

struct TFormsSettings {
    std::vector<std::string> Paths; // files and folders, as given
    TDesignerScaling Scaling = TDesignerScaling::Fonts;
    // The program's own rescaling of one control's constraints, from `oldPpi` to `newPpi`:
    // the platform's forms do not know it. Without one, a stored form is checked once.
    TConstraintScaler ScaleConstraints;
    // Where a form's notes go (a custom class shown as its base, an image not found), with
    // the test's name; none drops them.
    std::function<void(const std::string& test, const std::string& note)> Note;
};

// The suite of the settings' form files: empty when they name none.
TestFramework::ITestPtr FormsSuite(TFormsSettings settings);

// Loads, shows and closes the form of one file, as its test does; raises sys::Exception
// (one sentence naming the file, and its line when there is one) when it cannot be loaded.
// The forms are freed before it returns.
void CheckFormFile(const std::string& path, const TFormsSettings& settings,
                   const std::function<void(const std::string& note)>& note);

} // namespace forms
