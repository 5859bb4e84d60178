// The runner window's workflows beyond a plain run: the filter, re-running the failed
// tests, opening a failure's place in the editor, and saving the result as JUnit XML.

#include "platform/runner/window/HelpDialogs.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/RunnerWindowParts.h"
#include "platform/runner/window/TreeCommands.h"

#include "platform/runner/editor/SourceOpener.h"
#include "platform/system/OutputFile.h"
#include "platform/testing/JUnitReport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeView>

#include <chrono>

namespace GUITestRunner {

namespace {

// How long a save onto a FIFO, a device or a socket may go without a byte taken before it
// fails: it runs on the window's thread, so a reader that stopped reading must not hang the
// window, yet a reader that is there but slow (a pipe into a busy program) gets its time.
// A FIFO that nobody has open fails at once.
constexpr std::chrono::seconds SaveDeadline{5};

} // namespace

void TGUITestRunner::RunFailed() {
    std::vector<int> failed = impl_->Model->FailedTests();
    if (failed.empty() || Running()) {
        return;
    }
    if (impl_->DensitiesShown()) {
        // A failure at one density is that density's: run at one density alone, it could
        // pass and hide it.
        impl_->RunAtDensities(failed);
        return;
    }
    impl_->Run(std::move(failed));
    if (impl_->CloseAfterRun) {
        impl_->CloseAfterRun = false;
        Close();
    }
}

// The field and the model are kept equal by going through the field first. With an empty field,
// SetFilter("abc") only sets the text; textChanged then calls again with "abc", the texts match,
// and the model is filtered. Without the early return the model would be filtered twice.
void TGUITestRunner::SetFilter(const QString& text) {
    TImpl& d = *impl_;
    if (d.Layout.Filter->text() != text) {
        d.Layout.Filter->setText(text); // comes back here through textChanged
        return;
    }
    d.Model->SetFilter(text);
    // Clearing the filter expands nothing: the tree would otherwise unfold entirely, since every
    // suite is shown again.
    if (!text.isEmpty()) {
        // The matches are what the user is looking for.
        ExpandShownSuites(*d.Layout.Tree, *d.Model);
    }
}

void TGUITestRunner::FocusFilter() {
    impl_->Layout.Filter->setFocus(Qt::ShortcutFocusReason);
    impl_->Layout.Filter->selectAll();
}

QLineEdit* TGUITestRunner::FilterField() const {
    return impl_->Layout.Filter;
}

void TGUITestRunner::OpenSelectedSource() {
    TImpl& d = *impl_;
    const TFailureRecord* record = d.Failures->Selected();
    if (!record) {
        return;
    }
    const TestFramework::TTestFailure& failure = record->Failure;
    if (!failure.HasLocation()) {
        d.SetStatus("No place in the source is known for this failure.");
        return;
    }
    // A run at several densities has its places from the console program's stream.
    const TSourcePlace place{FromStd(failure.File), static_cast<int>(failure.Line),
                             record->Density != 0};
    bool lineGiven = false;
    const QString why =
        OpenSource(place, EditorCommand(), SourceRoot(), d.Editor.get(), {}, &lineGiven);
    if (!why.isEmpty()) {
        d.SetStatus(why);
    } else if (lineGiven || place.Line <= 0) {
        d.SetStatus(place.Line > 0 ? QString("Opened %1:%2").arg(place.File).arg(place.Line)
                                   : QString("Opened %1").arg(place.File));
    } else {
        // The editor opens the file at its start: the line is the user's to find.
        d.SetStatus(QString("Opened %1, at its start: the editor was given no line (the failure "
                            "is at line %2)")
                        .arg(place.File)
                        .arg(place.Line));
    }
}

// The default is asked for at each call rather than stored, so having no command of one's own
// stays distinct from having one equal to the default.
QString TGUITestRunner::EditorCommand() const {
    return impl_->EditorCommand ? FromStd(*impl_->EditorCommand) : DefaultEditorCommand();
}

void TGUITestRunner::SetEditorCommand(const QString& command) {
    const QString trimmed = command.trimmed();
    // A blank command is stored as none, never as an empty string: "  " returns to the default,
    // while " vim {file} " is kept as "vim {file}".
    impl_->EditorCommand =
        trimmed.isEmpty() ? std::nullopt : std::optional<std::string>(trimmed.toStdString());
}

void TGUITestRunner::AskEditorCommand() {
    // The default is a hint, not a value: OK on an untouched field keeps following
    // $VISUAL and $EDITOR.
    QInputDialog dialog(impl_->Window);
    dialog.setWindowTitle("Editor command");
    dialog.setLabelText(
        "The command that opens a failure's place; {file} and {line} stand for them.\n"
        "Empty: $VISUAL or $EDITOR, else the desktop's default program.");
    dialog.setTextValue(impl_->EditorCommand ? FromStd(*impl_->EditorCommand) : QString());
    dialog.setAccessibleName("Editor command");
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        // Named for what it holds; the long label describes it.
        field->setAccessibleName("Editor command");
        field->setAccessibleDescription(dialog.labelText());
        const QString fallback = DefaultEditorCommand();
        field->setPlaceholderText(fallback.isEmpty() ? QString("the desktop's default program")
                                                     : fallback);
    }
    if (dialog.exec() == QDialog::Accepted) {
        SetEditorCommand(dialog.textValue());
    }
}

void TGUITestRunner::ShowKeyboardShortcuts() {
    // The qualified name picks the namespace's function; unqualified, the lookup would stop at
    // this member, which takes no arguments.
    GUITestRunner::ShowKeyboardShortcuts(impl_->Window, PixelsPerInch());
}

void TGUITestRunner::ShowAbout() {
    GUITestRunner::ShowAbout(impl_->Window, AboutFacts(PixelsPerInch(), impl_->Stores->FilePath(),
                                                       Options().UseNativeStore));
}

bool TGUITestRunner::SaveResults(const QString& path) {
    TImpl& d = *impl_;
    // What the tree shows: after Run failed, every test's latest result; after a run at
    // several densities, each density's.
    const TTestResult* result = d.Shown.get();
    if (!result && !d.DensitiesShown()) {
        return false;
    }
    return d.WriteAndSay(
        path,
        [&] {
            const std::string runName = d.Model->Root() ? d.Model->Root()->Name() : std::string();
            return d.DensitiesShown() ? DensityReport(*d.DensityRun, runName)
                                      : TestFramework::JUnitReport(*result, runName);
        },
        "Results saved", "The results were not saved");
}

void TGUITestRunner::AskSaveResults() {
    if (const auto path =
            impl_->AskSavePath("Save results as", "results.xml", "JUnit XML (*.xml)")) {
        SaveResults(*path);
    }
}

QString TGUITestRunner::TImpl::SaveDialogFolder() const {
    if (SaveFolder) {
        const QFileInfo folder(FromStd(*SaveFolder));
        if (folder.isAbsolute() && folder.isDir()) {
            return folder.absoluteFilePath();
        }
    }
    return QDir::homePath();
}

std::optional<QString> TGUITestRunner::TImpl::AskSavePath(const QString& title, const QString& name,
                                                          const QString& filter) {
    QFileDialog dialog(Window, title, QDir(SaveDialogFolder()).filePath(name), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    FitFileDialog(dialog, Ppi);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

bool TGUITestRunner::TImpl::WriteAndSay(const QString& path,
                                        const std::function<std::string()>& contents,
                                        const QString& saved, const QString& notSaved) {
    try {
        sys::TOutputFile file(path.toStdString(), SaveDeadline);
        file.Commit(contents());
    } catch (const sys::EInOutError& error) {
        SetStatus(notSaved + ": " + error.what());
        return false;
    }
    SetStatus(saved + " to " + path);
    const std::string folder = QFileInfo(path).absolutePath().toStdString();
    if (IsSaveFolder(folder)) {
        SaveFolder = folder;
    }
    return true;
}

} // namespace GUITestRunner
