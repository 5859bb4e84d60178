#include "platform/ui/ControlsModule.h"

#include "platform/ui/DesktopDensity.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui {

namespace {

// QApplication keeps references to these for its whole life.
int qtArgc = 1;
char qtProgramName[] = "TestProgram";
char* qtArgv[] = {qtProgramName, nullptr};

QApplication* ownedQtApplication = nullptr;
std::optional<int> forcedDensity;

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Qt's messages while it starts its platform plugin, held back: if the plugin cannot start,
// Qt aborts with advice that does not apply ("Reinstalling the application may fix this
// problem"), so the program says itself what is wrong instead. Otherwise they are passed on.
struct THeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
std::vector<THeldMessage> heldMessages;
QtMessageHandler handlerBeforeStart = nullptr;

QString Quoted(const QString& text, const QString& pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// One sentence: what stopped Qt and how to mend it.
std::string PlatformFailure(const QString& fatal) {
    QString plugin;
    QString display;
    bool missing = false;
    bool noServer = false;
    for (const THeldMessage& message : heldMessages) {
        if (const QString name =
                Quoted(message.Text, R"re(Could not find the Qt platform plugin "([^"]*)")re");
            !name.isEmpty()) {
            plugin = name;
            missing = true;
        } else if (const QString loaded = Quoted(
                       message.Text, R"re(Could not load the Qt platform plugin "([^"]*)")re");
                   !loaded.isEmpty()) {
            plugin = loaded;
        } else if (message.Text.contains("could not connect to display")) {
            display = message.Text.section("could not connect to display", 1).trimmed();
            noServer = true;
        }
    }
    const QString available = Quoted(fatal, R"(Available platform plugins are: ([^\n]*)\.)");
    if (missing) {
        return ("Qt has no platform plugin \"" + plugin +
                "\" (QT_QPA_PLATFORM names it): set QT_QPA_PLATFORM to one it has (" + available +
                ") or leave it unset.")
            .toStdString();
    }
    if (noServer) {
        return ("No X server answers at DISPLAY=\"" + display +
                "\": start the program where one runs, under a virtual one with xvfb-run -a, or "
                "set DISPLAY to a running server.")
            .toStdString();
    }
    // Any other plugin: its own words, either the fatal message itself or, when Qt's generic
    // one follows, the plugin's last complaint before it.
    QString why = fatal.section('\n', 0, 0);
    if (fatal.contains("no Qt platform plugin could be initialized")) {
        why = "it did not start";
        for (const THeldMessage& message : heldMessages) {
            if (message.Category.starts_with("qt.qpa")) {
                why = message.Text;
            }
        }
    }
    if (plugin.isEmpty()) {
        plugin = qEnvironmentVariable("QT_QPA_PLATFORM").section(':', 0, 0);
    }
    return ("Qt could not start its platform plugin \"" + plugin + "\" (" + why.trimmed() +
            "): check QT_QPA_PLATFORM and the display or device it needs.")
        .toStdString();
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Nothing has been written yet that would need cleaning up, and nothing else may
        // run: Qt cannot go on after this message.
        std::fprintf(stderr, "%s\n", PlatformFailure(text).c_str());
        std::fflush(nullptr);
        ::_exit(2);
    }
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

void PassHeldMessagesOn() {
    qInstallMessageHandler(handlerBeforeStart);
    for (const THeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
        if (handlerBeforeStart) {
            handlerBeforeStart(message.Type, context, message.Text);
        } else {
            qt_message_output(message.Type, context, message.Text);
        }
    }
    heldMessages.clear();
}

// Qt's variables as Qt must see them while it starts: the density chosen as QT_FONT_DPI (Qt
// reads it once, at its first start), the scale variables gone, since the density holds them
// already, and on Wayland a scale that makes Qt's pixels device pixels (Qt multiplies the
// output's scale by it), which the compositor shows sharp. Afterwards the user's own values
// come back, for the programs the window starts (an editor, the console program).
class TQtStartVariables {
public:
    explicit TQtStartVariables(const TDensityChoice& choice) {
        Set("QT_FONT_DPI", QByteArray::number(choice.PixelsPerInch));
        Set("QT_SCREEN_SCALE_FACTORS", std::nullopt);
        Set("QT_SCALE_FACTOR", choice.BufferScale > 1
                                   ? std::optional(QByteArray::number(1.0 / choice.BufferScale))
                                   : std::nullopt);
    }
    ~TQtStartVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    TQtStartVariables(const TQtStartVariables&) = delete;
    TQtStartVariables& operator=(const TQtStartVariables&) = delete;

private:
    void Set(const char* name, const std::optional<QByteArray>& value) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                  : std::nullopt);
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// The screen at the chosen density, unless Qt started at another (a platform other than the
// one foreseen): the forms must follow the fonts Qt draws, so Qt's then holds, and says why.
TScreen* ScreenAt(const TDensityChoice& choice) {
    const int qt = QtDensity(choice.PixelsPerInch);
    if (qt == choice.PixelsPerInch) {
        return new TScreen(choice.PixelsPerInch, choice.Source, choice.Ignored);
    }
    return new TScreen(qt, "Qt's logical density",
                       "Qt started at " + std::to_string(qt) + " ppi, not at the " +
                           std::to_string(choice.PixelsPerInch) + " of " + choice.Source + ".");
}

} // namespace

void ForceDensity(std::optional<int> pixelsPerInch) {
    forcedDensity = pixelsPerInch;
}

std::string MissingDisplay() {
    if (Named("QT_QPA_PLATFORM") || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) {
        return {};
    }
    return "The test runner needs a graphical display and DISPLAY names none: start it from "
           "a desktop session, or under a virtual display with xvfb-run -a.";
}

void InitializeControls() {
    // The platform works in device pixels and scales forms itself, so Qt must not scale.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!QCoreApplication::instance()) {
        const TDensityChoice choice = ChooseDensity(ReadDensityInputs(forcedDensity));
        {
            const TQtStartVariables variables(choice);
            handlerBeforeStart = qInstallMessageHandler(&HoldStartMessage);
            ownedQtApplication = new QApplication(qtArgc, qtArgv);
            PassHeldMessagesOn();
        }
        Screen = ScreenAt(choice);
    } else {
        Screen = new TScreen(); // a host's own application: the density it started at
    }
    // Windows are closed through their forms; Qt must not end anything on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    Application = new TApplication();
}

void FinalizeControls() {
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    delete ownedQtApplication;
    ownedQtApplication = nullptr;
}

void FinalizeForms() {
    if (Application) {
        Application->DestroyComponents();
    }
}

} // namespace ui
