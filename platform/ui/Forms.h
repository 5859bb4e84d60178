#pragma once

// Forms and the application object.

#include "platform/ui/Controls.h"

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

namespace ui {

struct TPublishedTable;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window. Its Qt widget is made when first needed; the widget's close
// command (close box, Alt+F4, system menu) runs Close.
//
// A form class with a stored layout loads it from its constructor:
//
//   class TMyForm : public ui::TForm {
//   public:
//       ui::TEdit* Edit1 = nullptr;                          // published field
//       void FormClose(ui::TObject* Sender, ui::TCloseAction& Action); // published method
//       explicit TMyForm(ui::TComponent* owner) : TForm(owner) { InitLayout(Published()); }
//       static const ui::TPublishedTable& Published();        // {"TMyForm", fields, methods}
//   };
//
// A form without a layout builds its contents in code, and may make its own top-level
// widget (a QMainWindow, say) by overriding CreateWidget.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value) { formStyle_ = value; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }

    // The density the layout was designed at, and whether loading rescales to the
    // screen's density.
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }

    const TCloseEvent& OnClose() const { return onClose_; }
    void SetOnClose(TCloseEvent handler) { onClose_ = std::move(handler); }
    const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
    void SetOnCloseQuery(TCloseQueryEvent handler) { onCloseQuery_ = std::move(handler); }

    // Asks the form to close. Shown modally, it only ends the modal display (result
    // mrCancel). Otherwise: close query, then caHide is proposed to OnClose and the
    // answer acted on; caFree posts one release request (the main form terminates the
    // application instead).
    void Close();
    // Posts a request that frees the form when a message loop next handles it. The form
    // must not be used afterwards.
    void Release();
    // Shows the form with the application's other windows disabled and runs a nested
    // loop until it is closed or the application terminates; then hides it and returns
    // the modal result, handling no further message. Raises sys::EInvalidOperation for
    // a form that is visible, disabled, already modal or an MDI child.
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value);

    void ChangeScale(int multiplier, int divisor) override;
    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;
    void HandlePostedMessage(TMessageId message) override;

protected:
    // Builds the form from the stored layout of `table.ClassName` (resource
    // ":/layouts/<ClassName>.layout"). Raises sys::EResNotFound when there is none and
    // EFilerError when it is malformed; then nothing it made is left.
    void InitLayout(const TPublishedTable& table);
    // The same from a given text (tests, tools); `layoutName` names it in errors.
    void InitLayoutFromText(const TPublishedTable& table, std::string_view text,
                            const std::string& layoutName);

    virtual bool CloseQuery();
    virtual void DoClose(TCloseAction& action);

    QWidget* CreateWidget(QWidget* parentWidget) override;
    void PrepareWidget(QWidget& widget) override;
    void ApplyText(QWidget& view) override;
    void VisibleChanged() override;
    // Load-time scaling to the screen's density.
    void Loaded() override;

private:
    void CloseModal();
    // ShowModal's steps: its refusals, the nested loop and what its end puts back (the
    // windows it disabled enabled again, the form hidden, a Release asked for meanwhile).
    void CheckCanShowModal() const;
    TModalResult ModalLoop();
    void EndModal(const std::vector<QPointer<QWidget>>& disabled);
    void PlaceOnScreen();

    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool scaled_ = true;
    int pixelsPerInch_ = 96;
    bool modal_ = false;
    bool placed_ = false;
    bool releaseAfterModal_ = false;
    TModalResult modalResult_ = mrNone;
    TCloseEvent onClose_;
    TCloseQueryEvent onCloseQuery_;
};

using TErrorBoxHandler = std::function<void(const std::string& caption, const std::string& text)>;

// The application object: owns the forms, keeps the queue of requests posted to
// windows, runs the message loop operations, and shows exceptions that leave event
// handlers. One exists between the controls module's initialisation and finalisation.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // The initialise step: runs the start-up hook, if one was installed.
    void Initialize();
    void SetInitProc(std::function<void()> proc) { initProc_ = std::move(proc); }

    // The text of the task bar and the caption of error boxes.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Creates a form owned by the application; the first one made this way becomes the
    // main form.
    template <class T> T* CreateForm() {
        T* form = new T(this);
        if (!mainForm_) {
            mainForm_ = form;
        }
        return form;
    }
    TForm* MainForm() const { return mainForm_; }

    void Terminate();
    bool Terminated() const { return terminated_; }

    // Posts a request to a control's window, creating the window when there is none.
    // Only the loop operations below handle it, never Qt's own event processing. A
    // request whose window has gone by then has no effect.
    void Post(TWinControl& target, TMessageId message);
    std::size_t PostedCount() const { return posted_.size(); }

    // Handles one posted request, or else Qt's pending events, waiting for some when
    // there are none.
    void HandleMessage();
    // Handles the pending Qt events and every posted request, without waiting.
    void ProcessMessages();

    // Called when a form is about to be shown modally, before its nested loop starts.
    const std::function<void()>& OnModalBegin() const { return onModalBegin_; }
    void SetOnModalBegin(std::function<void()> handler) { onModalBegin_ = std::move(handler); }

    // Called when a form is asked to close, before its close handler runs, so that an
    // observer (pictures of forms, layout checks) sees the form as its test left it.
    const std::function<void(TForm&)>& OnFormClosing() const { return onFormClosing_; }
    void SetOnFormClosing(std::function<void(TForm&)> handler) {
        onFormClosing_ = std::move(handler);
    }

    // Shows the exception in an error box captioned with Title; the loop goes on.
    void HandleException(const std::exception_ptr& error);
    // Replaces the error box (tests record instead of showing). An empty handler
    // restores the message box.
    void SetErrorBoxHandler(TErrorBoxHandler handler) { errorBox_ = std::move(handler); }

private:
    friend class TForm;
    struct TPostedMessage {
        QPointer<QWidget> Window;
        TWinControl* Target;
        TMessageId Message;
    };
    bool DispatchPosted();
    void WakeUp();
    void FormDestroyed(TForm& form);
    void ShowErrorBox(const std::string& caption, const std::string& text);

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::deque<TPostedMessage> posted_;
    std::function<void()> initProc_;
    TErrorBoxHandler errorBox_;
    std::function<void()> onModalBegin_;
    std::function<void(TForm&)> onFormClosing_;
};

// The one application object, created by the controls module's initialisation.
extern TApplication* Application;

} // namespace ui
