#include "platform/console/ModalCloser.h"

#include "platform/ui/Forms.h"

#include <QEvent>

namespace TextTestRunner {

namespace {

// A form that never gets painted (a platform without a backing store) is closed anyway
// after this long, so that the run cannot hang.
constexpr std::chrono::seconds PaintTimeout{10};

// The innermost form shown modally now, or null.
ui::TForm* ModalForm() {
    ui::TForm* found = nullptr;
    for (int i = 0; ui::Application && i < ui::Application->ComponentCount(); ++i) {
        auto* form = dynamic_cast<ui::TForm*>(ui::Application->Components(i));
        if (form && form->Modal() && form->Visible()) {
            found = form;
        }
    }
    return found;
}

} // namespace

TModalCloser::TModalCloser(std::ostream& out)
    : out_(out) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, ui::Guarded([this] { Poll(); }));
    ui::Application->SetOnModalBegin([this] { ModalBegins(); });
}

TModalCloser::~TModalCloser() {
    if (ui::Application) {
        ui::Application->SetOnModalBegin(nullptr);
    }
}

void TModalCloser::ModalBegins() {
    // The form is shown after this hook returns; the modal loop then runs the timer. The
    // first look comes as soon as the loop runs, the tick only if the form is not shown yet.
    watched_ = nullptr;
    painted_ = false;
    since_ = std::chrono::steady_clock::now();
    poll_.start();
    LookSoon();
}

void TModalCloser::LookSoon() {
    QTimer::singleShot(0, this, ui::Guarded([this] { Poll(); }));
}

bool TModalCloser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Paint) {
        painted_ = true;
        LookSoon(); // closed once this paint is done, not at the next tick
    }
    return false;
}

void TModalCloser::Poll() {
    ui::TForm* form = ModalForm();
    if (!form || !poll_.isActive()) {
        return; // none shown, or closed already by an earlier look
    }
    QWidget* widget = form->Handle();
    if (watched_ != widget) {
        watched_ = widget;
        painted_ = false;
        widget->installEventFilter(this);
        widget->update();
        return;
    }
    const bool timedOut = std::chrono::steady_clock::now() - since_ > PaintTimeout;
    if (!painted_ && !timedOut) {
        return;
    }
    poll_.stop();
    widget->removeEventFilter(this);
    watched_ = nullptr;
    out_ << "NOTE  closed the modal form " << form->ClassName()
         << (painted_ ? " once it had been shown and painted\n"
                      : " after it was shown but never painted\n");
    out_.flush();
    form->Close();
}

} // namespace TextTestRunner
