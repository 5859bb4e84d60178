#pragma once

// Helpers shared by the tests that drive forms: a probe that sees when its owner frees
// it, and the window system's close command. No test framework in here: programs that
// check by hand use it too.

#include "platform/ui/Forms.h"

#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

namespace formprobes {

// Owned by a component; counts how often that owner freed it. Exactly one destruction
// per owner means the owner was freed once (a second free is an ASan error anyway).
// `onDestroy`, when given, runs as the probe goes, to look at the world at that moment.
class TDestroyProbe : public ui::TComponent {
public:
    TDestroyProbe(ui::TComponent* owner, int& destroyed, std::function<void()> onDestroy = {})
        : TComponent(owner)
        , destroyed_(destroyed)
        , onDestroy_(std::move(onDestroy)) {}
    ~TDestroyProbe() override {
        ++destroyed_;
        if (onDestroy_) {
            onDestroy_();
        }
    }

private:
    int& destroyed_;
    std::function<void()> onDestroy_;
};

// The window system's close command (close box, Alt+F4) on the form's window.
inline void ClickCloseBox(ui::TForm& form) {
    QWidget* window = form.Handle();
    if (QWindow* handle = window->windowHandle()) {
        handle->close();
    } else {
        window->close();
    }
}

} // namespace formprobes
