// The program module TestProgramConsole: the same modules and tests as TestProgram, with
// the text runner in place of the window, for CI. It reads its options before anything
// starts, so that the density is set before the application object reads it.

#include "app/ProgramModules.h"
#include "platform/console/ChildPreload.h"
#include "platform/console/DensityRunner.h"
#include "platform/console/ModalCloser.h"
#include "platform/console/OutputCapture.h"
#include "platform/console/PrivateFolder.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextTestRunner.h"
#include "platform/forms/FormsSuite.h"
#include "platform/pictures/ConsolePictures.h"
#include "platform/system/StandardStreams.h"
#include "platform/system/Version.h"
#include "platform/ui/Screen.h"
#include "scaling/DpiScaling.h"

#include <QByteArray>

#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(TextTestRunner::Module, "TestProgramConsole");

// A box would wait for a user who is not there; the console gets the text instead.
void ReportOnConsole() {
    ui::Application->SetErrorBoxHandler([](const std::string& caption, const std::string& text) {
        std::cerr << TextTestRunner::TerminalText(caption) << ": "
                  << TextTestRunner::TerminalText(text, true) << '\n';
    });
}

// The user's form files (--forms), a suite of tests beside the program's own: registered
// before the run, as the program's modules register theirs while they start.
void RegisterForms(const TextTestRunner::TOptions& options, std::ostream& notes) {
    if (options.Forms.empty()) {
        return;
    }
    forms::TFormsSettings settings;
    settings.Paths = options.Forms;
    settings.Scaling = options.FormsScaling == TextTestRunner::TOptions::TFormsScaling::Qt
                           ? forms::TDesignerScaling::Qt
                           : forms::TDesignerScaling::Fonts;
    settings.ScaleConstraints = [](ui::TControl& control, int newPpi, int oldPpi) {
        DpiScaling::ScaleConstraints(&control, newPpi, oldPpi);
    };
    settings.Note = [&notes](const std::string& test, const std::string& note) {
        notes << "NOTE  " << TextTestRunner::TerminalText(test) << ": "
              << TextTestRunner::TerminalText(note) << '\n';
    };
    TestFramework::RegisterTest(forms::FormsSuite(std::move(settings)));
}

// Qt asks for the user's runtime folder as it starts (to see whether it runs in a sandbox);
// with none it makes /tmp/runtime-USER, leaves it, and says so on standard error. A private
// one stands in, removed when the run ends, however it ends: SIGINT, SIGTERM and SIGHUP are
// held from before it is made (as a run at several densities holds them for its folder), and
// while the run goes on the watch removes it and lets the signal end the process at once.
// Made before Qt starts a thread, so that every thread of the run holds them.
class TRuntimeFolder {
public:
    TRuntimeFolder() {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            return;
        }
        try {
            TextTestRunner::RemoveStalePrivateFolders(TextTestRunner::PrivateFolderBase());
            held_.emplace();
            const std::string& path = folder_.emplace().Path();
            watch_.emplace(*held_, [this] { folder_.reset(); });
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path));
        } catch (const sys::Exception&) {
            // Qt's own fallback and its line, then.
            watch_.reset();
            folder_.reset();
            held_.reset();
        }
    }
    // What was printed is flushed while the watch still stands: a signal that comes after it
    // stops waits for the folder's removal, and then ends the process as the hold goes.
    ~TRuntimeFolder() {
        if (held_) {
            std::cout.flush();
            std::cerr.flush();
        }
    }
    TRuntimeFolder(const TRuntimeFolder&) = delete;
    TRuntimeFolder& operator=(const TRuntimeFolder&) = delete;

private:
    std::optional<TextTestRunner::TEndingSignalsHeld> held_; // before the folder: goes last
    std::optional<TextTestRunner::TPrivateFolder> folder_;
    std::optional<TextTestRunner::TEndingSignalsWatch> watch_; // stopped before the folder goes
};

// The run at one density: the files checked, Qt and the modules started, the tests run.
int RunHere(const TextTestRunner::TOptions& options) {
    // A report or status file that cannot be written is bad usage too: found before Qt starts.
    std::optional<TextTestRunner::TRunFiles> files;
    std::optional<pictures::TConsolePictures> pictures;
    if (!options.List) {
        try {
            files.emplace(options);
            pictures.emplace(options);
        } catch (const sys::Exception& problem) {
            TextTestRunner::SayProblem(std::cerr, problem.what());
            return TextTestRunner::ExitUsage;
        }
    }

    // Both must be in place before the controls module creates the Qt application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const TRuntimeFolder runtimeFolder;
    ui::ForceDensity(options.Density);

    bool started = false;
    int exitCode = TextTestRunner::ExitUsage;
    const int programCode = sys::RunProgram(ProgramModules, [&] {
        started = true;
        ReportOnConsole();
        // A run at a density it does not have would report the wrong one's outcomes.
        if (options.Density && ui::Screen->PixelsPerInch() != *options.Density) {
            TextTestRunner::SayProblem(std::cerr,
                                       "Runs at " + std::to_string(ui::Screen->PixelsPerInch()) +
                                           " ppi, not at the " + std::to_string(*options.Density) +
                                           " ppi --density asks for: " + ui::Screen->Ignored());
            exitCode = TextTestRunner::ExitUsage;
            return;
        }
        ui::Application->Initialize();
        // With --events, standard output carries only the events.
        // Beside the tests' output, never in it, while a test runs (a form closed or checked).
        std::ostream& notes = TextTestRunner::RunOwnStream(options.Events ? std::cerr : std::cout);
        // A variable the density passed over is the user's to mend: said before the run.
        if (!ui::Screen->Ignored().empty()) {
            notes << "NOTE  " << TextTestRunner::TerminalText(ui::Screen->Ignored()) << '\n';
        }
        RegisterForms(options, notes);
        TextTestRunner::TModalCloser closer(notes);
        const TextTestRunner::TRunExtras extras =
            pictures ? pictures->Extras(notes, std::cerr, options.Events ? &std::cout : nullptr)
                     : TextTestRunner::TRunExtras{};
        exitCode = TextTestRunner::RunRegisteredTests(options, std::cout, std::cerr,
                                                      files ? &*files : nullptr, &extras);
    });
    if (!started) {
        return TextTestRunner::ExitUsage; // a module could not start (reported already)
    }
    return programCode != 0 ? TextTestRunner::ExitFailed : exitCode;
}

// The standard streams keep buffers of their own here (see main), which a fork would copy
// and a forked child's _exit would drop.
void FlushCxxStreams() {
    std::cout.flush();
    std::clog.flush();
}

// A child of a run at several densities, a fork of its parent: the child's command line read
// as main reads its own.
int RunChild(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const std::optional<TextTestRunner::TOptions> read =
        TextTestRunner::ReadCommandLine(views, std::cerr);
    const int code = read ? RunHere(*read) : TextTestRunner::ExitUsage;
    FlushCxxStreams();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    sys::OpenClosedStandardStreams();
    const std::string_view program = argc > 0 ? std::string_view(argv[0]) : "TestProgramConsole";
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Only the streams write to standard output: they need not keep step with C's stdio.
    std::ios::sync_with_stdio(false);
    ::pthread_atfork(FlushCxxStreams, nullptr, nullptr);
    const std::optional<TextTestRunner::TOptions> read =
        TextTestRunner::ReadCommandLine(arguments, std::cerr);
    if (!read) {
        return TextTestRunner::ExitUsage;
    }
    const TextTestRunner::TOptions& options = *read;
    const std::string name = TextTestRunner::TerminalText(program.substr(program.rfind('/') + 1));
    if (options.Version) {
        std::cout << name << ' ' << sys::ProgramVersion() << '\n';
        return TextTestRunner::ExitPassed;
    }
    if (options.Help) {
        std::cout << TextTestRunner::UsageText(name);
        return TextTestRunner::ExitPassed;
    }

    if (!options.Densities.empty()) {
        // The parent of a run at several densities starts no module: its children do the
        // work. Each is a fork of this process, which has loaded the program and its
        // libraries but started nothing, running the program's own entry; what every child
        // would load alike is loaded here once.
        const TextTestRunner::TPreloadForChildren preloaded;
        // The picture folders checked as each child checks them, before any starts.
        return TextTestRunner::RunAtDensities(
            options, arguments, sys::ModuleFileName(), std::cout, std::cerr, RunChild,
            [&] { const pictures::TConsolePictures check(options); });
    }
    return RunHere(options);
}
