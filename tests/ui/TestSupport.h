#pragma once

// Helpers of the UI tests: a watchdog for modal loops, a screen of a chosen density, and a
// fixture that records error boxes and checks that every test frees its forms. Probes
// shared with other test programs are in tests/common/FormProbes.h.

#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

namespace uitest {

// Ends a modal loop that outlives its bound, so no test can hang; the test then fails
// on Fired().
class TModalWatchdog {
public:
    explicit TModalWatchdog(ui::TForm& form,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout,
                         ui::Guarded([this, &form, window = QPointer<QWidget>(form.Handle())] {
                             if (window && form.Modal()) {
                                 fired_ = true;
                                 form.SetModalResult(ui::mrCancel);
                             }
                         }));
        timer_.start(limit);
    }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

// Puts a screen of a given density in place for one test.
class TScreenOverride {
public:
    explicit TScreenOverride(int pixelsPerInch)
        : screen_(pixelsPerInch)
        , saved_(ui::Screen) {
        ui::Screen = &screen_;
    }
    ~TScreenOverride() { ui::Screen = saved_; }
    TScreenOverride(const TScreenOverride&) = delete;
    TScreenOverride& operator=(const TScreenOverride&) = delete;

private:
    ui::TScreen screen_;
    ui::TScreen* saved_;
};

struct TErrorBox {
    std::string Caption;
    std::string Text;
};

// The error box seam outside the tests' own expectations: an unexpected box is a failure.
inline void FailOnErrorBox(const std::string& caption, const std::string& text) {
    ADD_FAILURE() << "unexpected error box '" << caption << "': " << text;
}

// Records error boxes instead of showing them, and checks at the end that every form
// the test left release-pending is freed by the next loop.
class TUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Application->SetErrorBoxHandler(
            [this](const std::string& caption, const std::string& text) {
                boxes_.push_back({caption, text});
            });
        ownedBefore_ = ui::Application->ComponentCount();
    }
    void TearDown() override {
        ui::Application->ProcessMessages();
        EXPECT_EQ(ui::Application->ComponentCount(), ownedBefore_)
            << "the test left forms owned by the application";
        ui::Application->SetErrorBoxHandler(FailOnErrorBox);
    }

    // Runs `fn` from the event loop after `ms` milliseconds; cancelled with the test.
    template <class F> void After(int ms, F fn) {
        QTimer::singleShot(ms, &scope_, ui::Guarded(std::move(fn)));
    }

    std::vector<TErrorBox> boxes_;
    int ownedBefore_ = 0;

private:
    QObject scope_;
};

} // namespace uitest
