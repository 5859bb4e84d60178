#include "platform/ui/Forms.h"

#include "platform/system/MulDiv.h"
#include "platform/system/Runtime.h"
#include "platform/system/ScopeGuard.h"
#include "platform/system/SysUtils.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Screen.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace ui {

// Null before InitializeControls and after FinalizeControls, so code that may run outside that
// span tests it first.
TApplication* Application = nullptr;

void HandleEventException(const std::exception_ptr& error) noexcept {
    try {
        if (Application) {
            Application->HandleException(error);
            return;
        }
    } catch (...) {
        // The error box itself failed; the runtime's reporter still says something.
    }
    // Reached without an application object, or when its handler threw; a normal return from the
    // handler leaves above.
    sys::ReportException(error);
}

namespace {

// Turns the window's close command into the form's Close, so that it takes the same
// path as a Close from code. Qt never closes or hides the window on its own. Esc that no
// control took closes a modally shown form the same way, as a dialog's cancel does (but
// the main form, which a stray Esc would end the program with).
class TCloseFilter : public QObject {
public:
    // The window is passed as parent, so Qt frees the filter together with the window it watches.
    TCloseFilter(QObject* parent, TForm& form)
        : QObject(parent)
        , form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Close) {
            event->ignore();
            CallGuarded([this] { form_.Close(); });
            return true;
        }
        // Not the main form's: its modal loop is the program's main loop, no dialog's.
        if (watched == parent() && event->type() == QEvent::KeyPress && form_.Modal() &&
            !(Application && Application->MainForm() == &form_)) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                CallGuarded([this] { form_.Close(); });
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm& form_;
};

// A form's own top-level window. To a screen reader it is a dialog while the form is shown
// modally (Qt would call a plain window a "filler"), else a window.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(const TForm& form)
        : QWidget(nullptr, Qt::Window)
        , form_(&form) {}
    // The form's own state, asked, not copied; none once the form is going.
    bool Modal() const { return form_ && form_->Modal(); }
    void Detach() { form_ = nullptr; }

private:
    const TForm* form_;
};

class TFormAccessible : public QAccessibleWidget {
public:
    explicit TFormAccessible(TFormWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    QAccessible::Role role() const override {
        return static_cast<const TFormWindow*>(widget())->Modal() ? QAccessible::Dialog
                                                                  : QAccessible::Window;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = static_cast<const TFormWindow*>(widget())->Modal();
        return state;
    }
};

QAccessibleInterface* FormFactory(const QString& key, QObject* object) {
    // Without a meta-object of its own the window is asked for as a plain QWidget.
    if (key == QLatin1String("QWidget")) {
        if (auto* window = dynamic_cast<TFormWindow*>(object)) {
            return new TFormAccessible(window);
        }
    }
    return nullptr;
}

std::string DescribeForm(const TForm& form) {
    return form.Name().empty() ? form.ClassName() : form.Name();
}

} // namespace

// --- TForm ------------------------------------------------------------------------------

TForm::TForm(TComponent* owner)
    : TWinControl(owner) {
    SetBounds(0, 0, 400, 300);
    // Controls start visible; a form must be shown explicitly or by its layout.
    SetVisible(false);
}

TForm::~TForm() {
    // The window outlives this part of the form by a moment (TWinControl deletes it).
    if (auto* window = dynamic_cast<TFormWindow*>(View())) {
        window->Detach();
    }
    if (Application) {
        Application->FormDestroyed(*this);
    }
}

void TForm::VisibleChanged() {
    if (Loading()) {
        return; // shown, if at all, once loading has ended
    }
    if (Visible()) {
        // Placement comes before Handle, so a window created here already gets its final bounds.
        PlaceOnScreen();
        QWidget* window = Handle();
        window->show();
        window->activateWindow();
    } else if (HandleAllocated()) {
        View()->hide();
    }
}

void TForm::PlaceOnScreen() {
    if (placed_) {
        return;
    }
    // Set whatever the position is, so only the first showing places the form and later ones keep
    // its current bounds.
    placed_ = true;
    if (position_ == poScreenCenter) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // In 64 bits: a size set in code may be anything, even INT_MIN.
            const auto centred = [](int start, int extent, int size) {
                // A 400 pixel wide form on a 1920 pixel area starting at 0 gets left = (1920 -
                // 400) / 2 = 760. A 2000 pixel wide one gets -40 and overhangs both sides equally.
                return sys::SaturateToInt32(start + (std::int64_t{extent} - size) / 2);
            };
            SetBounds(centred(area.x(), area.width(), Width()),
                      centred(area.y(), area.height(), Height()), Width(), Height());
        }
    }
}

QWidget* TForm::CreateWidget(QWidget*) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&FormFactory);
        return true;
    }();
    (void)factoryInstalled;
    return new TFormWindow(*this);
}

void TForm::PrepareWidget(QWidget& widget) {
    widget.installEventFilter(new TCloseFilter(&widget, *this));
    if (formStyle_ == fsStayOnTop) {
        widget.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
}

void TForm::ApplyText(QWidget& view) {
    view.setWindowTitle(QString::fromStdString(Caption()));
}

// Without a handler the form may close; a handler refuses by setting its second argument to false.
bool TForm::CloseQuery() {
    bool canClose = true;
    if (onCloseQuery_) {
        onCloseQuery_(this, canClose);
    }
    return canClose;
}

void TForm::DoClose(TCloseAction& action) {
    if (onClose_) {
        onClose_(this, action);
    }
}

void TForm::Close() {
    // Runs on every call of Close, before the query, so it is told even of a close that is then
    // refused.
    if (Application && Application->OnFormClosing()) {
        Application->OnFormClosing()(*this);
    }
    if (modal_) {
        // The modal loop runs the close handler (CloseModal).
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    // The default the close handler receives and may replace.
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone) {
        return;
    }
    // For the main form any action but caNone ends the application; it is neither hidden nor
    // released here.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        if (HandleAllocated()) {
            View()->showMinimized();
        }
        break;
    case caFree:
        // Posted, not deleted at once, because Close may be running inside an event of this very
        // form.
        Release();
        break;
    case caNone:
        break;
    }
}

void TForm::Release() {
    if (!Application) {
        throw sys::EInvalidOperation("Cannot release form " + DescribeForm(*this) +
                                     ": there is no application object");
    }
    Application->Post(*this, TMessageId::Release);
}

void TForm::HandlePostedMessage(TMessageId message) {
    if (message != TMessageId::Release) {
        return;
    }
    if (modal_) {
        // Freeing a form inside its own modal loop would pull ShowModal's object away;
        // it is freed by the first loop after the modal display.
        releaseAfterModal_ = true;
        return;
    }
    // Nothing may touch the form after this. A second release still in the queue is dropped by
    // DispatchPosted, as the window is gone.
    delete this;
}

void TForm::SetModalResult(TModalResult value) {
    modalResult_ = value;
    if (modal_ && Application) {
        // The modal loop may be asleep waiting for Qt events and would otherwise notice the result
        // only at the next one.
        Application->WakeUp();
    }
}

void TForm::CheckCanShowModal() const {
    const char* refusal = nullptr;
    if (Visible()) {
        refusal = "it is already visible";
    } else if (!Enabled()) {
        refusal = "it is disabled";
    } else if (modal_) {
        refusal = "it is already modal";
    } else if (formStyle_ == fsMDIChild) {
        refusal = "it is an MDI child";
    } else if (!Application) {
        refusal = "there is no application object";
    }
    if (refusal) {
        throw sys::EInvalidOperation("Cannot show form " + DescribeForm(*this) +
                                     " modally: " + refusal);
    }
}

TModalResult TForm::ShowModal() {
    CheckCanShowModal();
    // Lets other windows bring their display up to date before the nested loop paints.
    if (Application->OnModalBegin()) {
        Application->OnModalBegin()();
    }
    std::vector<QPointer<QWidget>> disabled;
    // Built before anything changes, so that whatever fails from here on (creating the
    // window included) leaves the form as it was: not modal, and closable as usual.
    const sys::TScopeGuard restore([this, &disabled] { EndModal(disabled); });
    modal_ = true;
    modalResult_ = mrNone;
    QWidget* own = Handle();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != own && window->isWindow() && window->isVisible() && window->isEnabled()) {
            window->setEnabled(false);
            disabled.emplace_back(window);
        }
    }
    Show();
    return ModalLoop();
}

TModalResult TForm::ModalLoop() {
    for (;;) {
        if (Application->Terminated()) {
            // Ends without the close handler.
            modalResult_ = mrCancel;
            break;
        }
        if (modalResult_ != mrNone) {
            CloseModal();
            if (modalResult_ != mrNone) {
                break;
            }
            continue;
        }
        Application->HandleMessage();
    }
    return modalResult_;
}

void TForm::EndModal(const std::vector<QPointer<QWidget>>& disabled) {
    for (const QPointer<QWidget>& window : disabled) {
        if (window) {
            window->setEnabled(true);
        }
    }
    modal_ = false;
    Hide();
    if (releaseAfterModal_) {
        releaseAfterModal_ = false;
        Application->Post(*this, TMessageId::Release);
    }
}

void TForm::CloseModal() {
    // Starting from caNone lets a refused query take the same path as a close handler that answers
    // caNone.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
    case caNone:
        modalResult_ = mrNone; // the handler refused: the modal display goes on
        break;
    case caFree:
        if (Application->MainForm() != this) {
            Release();
        }
        break;
    case caHide:
    case caMinimize:
        break; // hidden when the modal display ends
    }
}

void TForm::ChangeScale(int multiplier, int divisor) {
    // The client area and the contents scale; the window keeps its place on the screen.
    ScaleSizeAndFont(multiplier, divisor);
    ScaleControls(multiplier, divisor);
}

void TForm::Loaded() {
    TWinControl::Loaded();
    // Without a screen object the form's own density is used, which makes the test below fail and
    // skips scaling.
    const int screenPpi = Screen ? Screen->PixelsPerInch() : pixelsPerInch_;
    if (scaled_ && pixelsPerInch_ > 0 && screenPpi > 0 && screenPpi != pixelsPerInch_) {
        // A form designed at 96 and shown at 144 grows by 144 / 96: a width of 400 becomes 600.
        // Storing the new density afterwards prevents a second scaling.
        ChangeScale(screenPpi, pixelsPerInch_);
        pixelsPerInch_ = screenPpi;
    }
    // VisibleChanged did nothing during loading, so it is repeated here, after scaling, and
    // centring uses the final size.
    if (Visible()) {
        VisibleChanged();
    }
}

void TForm::InitLayout(const TPublishedTable& table) {
    const std::string text = LoadLayoutResource(table.ClassName);
    ReadLayout(*this, table, text, LayoutResourcePath(table.ClassName));
}

void TForm::InitLayoutFromText(const TPublishedTable& table, std::string_view text,
                               const std::string& layoutName) {
    ReadLayout(*this, table, text, layoutName);
}

// Names not handled here go to the base class, whose false result marks an unknown property.
bool TForm::SetProperty(TLayoutReader& reader, std::string_view name, const TLayoutValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString());
    } else if (name == "ClientWidth") {
        SetWidth(value.AsInt(0, MaxLayoutSize));
    } else if (name == "ClientHeight") {
        SetHeight(value.AsInt(0, MaxLayoutSize));
    } else if (name == "Scaled") {
        SetScaled(value.AsBool());
    } else if (name == "PixelsPerInch") {
        SetPixelsPerInch(value.AsInt(1, MaxLayoutPixelsPerInch));
    } else if (name == "FormStyle") {
        SetFormStyle(value.AsEnum<TFormStyle>({{"fsNormal", fsNormal},
                                               {"fsMDIChild", fsMDIChild},
                                               {"fsMDIForm", fsMDIForm},
                                               {"fsStayOnTop", fsStayOnTop}}));
    } else if (name == "Position") {
        SetPosition(value.AsEnum<TPosition>(
            {{"poDesigned", poDesigned}, {"poScreenCenter", poScreenCenter}}));
    } else if (name == "OnClose") {
        SetOnClose(reader.Handler<TCloseEvent>(value));
    } else if (name == "OnCloseQuery") {
        SetOnCloseQuery(reader.Handler<TCloseQueryEvent>(value));
    } else {
        return TWinControl::SetProperty(reader, name, value);
    }
    return true;
}

// --- TApplication -----------------------------------------------------------------------

TApplication::TApplication()
    : TComponent(nullptr) {
    if (QCoreApplication::instance()) {
        // Drops the directory and the last suffix: "tool.v2.exe" gives "tool.v2".
        title_ =
            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    }
    // An exception that escapes the entry block is shown in this object's error box.
    sys::SetExceptionReporter([this](const std::exception_ptr& error) { HandleException(error); });
}

TApplication::~TApplication() {
    // Done here and not left to the base destructor, because dying forms call FormDestroyed, which
    // needs this object's members intact.
    DestroyComponents();
    posted_.clear();
    // The installed reporter captures this object and must not outlive it.
    sys::SetExceptionReporter(nullptr);
}

void TApplication::Initialize() {
    if (initProc_) {
        initProc_();
    }
}

void TApplication::Terminate() {
    // Only raises a flag; loops such as ShowModal test it between messages and end themselves.
    terminated_ = true;
    WakeUp();
}

void TApplication::Post(TWinControl& target, TMessageId message) {
    // Creates the window if there is none yet, since the window identifies the request's target on
    // delivery.
    QWidget* window = target.Handle();
    posted_.push_back({window, &target, message});
    // A loop waiting for Qt events must see this request too.
    WakeUp();
}

bool TApplication::DispatchPosted() {
    if (posted_.empty()) {
        return false;
    }
    // Copied and removed before handling: the handler may post more requests or run a nested loop
    // that takes the next ones.
    const TPostedMessage message = posted_.front();
    posted_.pop_front();
    // A live window means a live control: a control deletes its window when it goes.
    if (message.Window && message.Target->View() == message.Window) {
        CallGuarded([&] { message.Target->HandlePostedMessage(message.Message); });
    }
    // True even for a dropped request, so HandleMessage returns to its caller without waiting.
    return true;
}

void TApplication::HandleMessage() {
    if (!DispatchPosted()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Also serves requests posted while draining, but never waits for new events.
    while (DispatchPosted()) {
    }
}

void TApplication::WakeUp() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

void TApplication::FormDestroyed(TForm& form) {
    if (mainForm_ == &form) {
        mainForm_ = nullptr;
    }
}

void TApplication::HandleException(const std::exception_ptr& error) {
    if (!error) {
        return;
    }
    const sys::TExceptionInfo info = sys::DescribeException(error);
    // An exception without a message is shown by its class name, so the box is not blank.
    ShowErrorBox(title_, info.Message.empty() ? info.ClassName : info.Message);
}

void TApplication::ShowErrorBox(const std::string& caption, const std::string& text) {
    // A replacement, when set, takes over completely and no Qt message box opens.
    if (errorBox_) {
        errorBox_(caption, text);
        return;
    }
    QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

} // namespace ui
