/*
 * Turns form files into tests that load, show and close each form. FormsSuite lists the entries
 * and gives every test the same settings; a test's run goes through CheckFormFile, which picks the
 * loader by extension and ends in ShowAndClose. Picture listeners act on a form as it closes, so
 * the closing matters as much as the loading. Load problems travel as exceptions up to RunTest,
 * which reports them as failures.
 */
#include "platform/forms/FormsSuite.h"

#include "platform/forms/FormFile.h"
#include "platform/forms/StoredForm.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Screen.h"

#include <memory>

namespace forms {

namespace {

int RunDensity() {
    return ui::Screen ? ui::Screen->PixelsPerInch() : 96;
}

// Shown and closed as a test leaves a form: whatever pictures forms sees it now.
void ShowAndClose(ui::TForm& form) {
    if (auto* designer = dynamic_cast<TDesignerForm*>(&form)) {
        designer->ShowSettled();
    } else {
        // Messages are processed between showing and closing, so that what Show queued is handled
        // while the form is still up.
        form.Show();
        if (ui::Application) {
            ui::Application->ProcessMessages();
        }
    }
    form.Close();
}

void CheckStored(const std::string& path, std::string_view text, const TFormsSettings& settings,
                 const std::function<void(const std::string&)>& note) {
    // Kept until the second is closed too: a form made where the first one lay would look,
    // to whoever pictures forms, like the first one closed again.
    const auto asLoaded = std::make_unique<TStoredForm>(ui::Application);
    asLoaded->Load(text, path);
    ShowAndClose(*asLoaded);
    if (!settings.ScaleConstraints) {
        return;
    }
    const auto form =
        std::make_unique<TStoredFormScaledConstraints>(ui::Application, settings.ScaleConstraints);
    form->Load(text, path);
    // At equal densities, say 96 and 96, or with Scaled off, TStoredForm::Loaded skips
    // BeforeRescale, so the scaler has not run. The form is still shown and closed, and the note
    // explains why both closings may look alike.
    if (!form->Scaled() || form->DesignPixelsPerInch() == RunDensity()) {
        note(std::string(form->Scaled() ? "designed at the run's density"
                                        : "not rescaled by the platform (Scaled = False)") +
             ": its constraints are not scaled either");
    }
    ShowAndClose(*form);
}

class TFormFileTest : public TestFramework::TTestCase {
public:
    TFormFileTest(TFormFileEntry entry, std::shared_ptr<const TFormsSettings> settings)
        : entry_(std::move(entry))
        , settings_(std::move(settings)) {}

    const std::string& Name() const override { return entry_.Name; }

protected:
    void RunTest() override {
        if (!entry_.Problem.empty()) {
            Fail(entry_.Problem, sys::TSourceLocation{});
        }
        // The test's path as notes carry it, such as Forms.login_ui.
        const std::string path = std::string(FormsSuiteName) + "." + entry_.Name;
        try {
            CheckFormFile(entry_.Path, *settings_, [&](const std::string& text) {
                if (settings_->Note) {
                    settings_->Note(path, text);
                }
            });
        } catch (const sys::Exception& problem) {
            // The file's, not a line of the program's: the sentence names the file and line.
            Fail(problem.what(), sys::TSourceLocation{});
        }
    }

private:
    TFormFileEntry entry_;
    std::shared_ptr<const TFormsSettings> settings_;
};

} // namespace

void CheckFormFile(const std::string& path, const TFormsSettings& settings,
                   const std::function<void(const std::string& note)>& note) {
    // Decided from the name alone, so a file of another kind is refused before it is read.
    const TFormKind kind = KindOf(path);
    if (kind == TFormKind::Unknown) {
        throw EFormFileError(path, 0,
                             "is not a form file: a stored layout ends in .layout, a Qt Designer "
                             "form in .ui");
    }
    const std::string bytes = ReadFormFile(path);
    if (kind == TFormKind::StoredLayout) {
        CheckStored(path, bytes, settings, note);
        return;
    }
    std::vector<std::string> notes;
    const std::unique_ptr<TDesignerForm> form =
        LoadDesignerForm(ui::Application, path, bytes, settings.Scaling, notes);
    // Passed on before the form is shown; when loading throws, the notes gathered so far are
    // dropped.
    for (const std::string& text : notes) {
        note(text);
    }
    ShowAndClose(*form);
}

TestFramework::ITestPtr FormsSuite(TFormsSettings settings) {
    auto suite = std::make_shared<TestFramework::TTestSuite>(FormsSuiteName);
    // One const copy that the tests keep alive after this function returns. The paths are read
    // from it because the parameter has been moved from.
    const auto shared = std::make_shared<const TFormsSettings>(std::move(settings));
    for (TFormFileEntry& entry : ListFormFiles(shared->Paths)) {
        suite->AddTest(std::make_shared<TFormFileTest>(std::move(entry), shared));
    }
    return suite;
}

} // namespace forms
