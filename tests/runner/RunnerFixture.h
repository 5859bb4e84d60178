#pragma once

// Shared fixture of the window tests: a settings file of their own, recorded error boxes,
// small fake suites and bounded waits.

#include "platform/runner/window/GUITestRunner.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace RunnerTests {

using TestFramework::ITestPtr;
using TestFramework::TTestCase;
using TestFramework::TTestSuite;

// Four outcomes: pass, failure, error, and an error that is no std::exception.
class TFakeTests : public TTestCase {
public:
    void TestPass() {}
    void TestFail() { Check(false, "expected 3 but was 4\nsecond line of the message"); }
    void TestError() { throw std::runtime_error("disk on fire"); }
    void TestOther() { throw 42; }
    PUBLISHED_TESTS(TFakeTests, TTestCase, TestPass, TestFail, TestError, TestOther)
};

class TPassingTests : public TTestCase {
public:
    void TestOne() {}
    void TestTwo() {}
    PUBLISHED_TESTS(TPassingTests, TTestCase, TestOne, TestTwo)
};

// A test that runs whatever it is given.
class TStepTest : public TTestCase {
public:
    std::function<void()> Step;
    void TestStep() {
        if (Step) {
            Step();
        }
    }
    PUBLISHED_TESTS(TStepTest, TTestCase, TestStep)
};

inline std::shared_ptr<TStepTest> StepTest(std::function<void()> step) {
    auto test = TestFramework::CreateTest<TStepTest>("TestStep");
    test->Step = std::move(step);
    return test;
}

// "Root" / TFakeTests (4 tests) / TPassingTests (2 tests): three levels, as the program has.
inline ITestPtr ThreeLevelTree() {
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(TestFramework::TestSuiteOf<TFakeTests>());
    root->AddTest(TestFramework::TestSuiteOf<TPassingTests>());
    return root;
}

// Node numbers of ThreeLevelTree: breadth first.
enum Node { Root, Fake, Passing, TestPass, TestFail, TestError, TestOther, TestOne, TestTwo };

// The first line of the console program's density event stream, spelled out as the window
// expects to read it.
inline const std::string StreamHeader = "TestProgramConsole densities events 1\n";

inline QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// What a label shows, in the format pictures are compared in.
inline QImage Shown(const QLabel* label) {
    return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// A tree named as the program's own suite ("Root" / "TTestUnitAppl" / `tests`) whose tests
// do nothing here: the real console program runs its own tests of those names.
inline ITestPtr ProgramSuiteMirror(std::initializer_list<const char*> tests) {
    class TMirror : public TTestCase {
    public:
        void TestScaleValue() {}
        void TestDsgnVsRtmPPI() {}
        void TestChangeConstraints() {}
        void TestScaleLabel() {}
        PUBLISHED_TESTS(TMirror, TTestCase, TestScaleValue, TestDsgnVsRtmPPI, TestChangeConstraints,
                        TestScaleLabel)
    };
    auto suite = std::make_shared<TTestSuite>("TTestUnitAppl");
    for (const char* test : tests) {
        suite->AddTest(TestFramework::CreateTest<TMirror>(test));
    }
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(suite);
    return root;
}

// A suite that cannot even be counted: handing it to a window raises.
class TBrokenSuite : public TTestSuite {
public:
    TBrokenSuite()
        : TTestSuite("Broken") {}
    int CountTestCases() const override { throw std::runtime_error("cannot count"); }
};

// A suite that raises when asked for its tests, so a tree breaks part of the way down.
class TUnlistableSuite : public TTestSuite {
public:
    TUnlistableSuite()
        : TTestSuite("Unlistable") {}
    const std::vector<ITestPtr>& Tests() const override { throw std::runtime_error("cannot list"); }
    int CountTestCases() const override { return 0; }
};

// Lets Qt work until `done` holds or the limit passes; returns whether it held.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 5000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class RunnerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SettingsPath = dir_.filePath("dunit.ini").toStdString();
        GUITestRunner::SetSettingsFilePath(SettingsPath);
        ui::Application->SetErrorBoxHandler(
            [this](const std::string&, const std::string& text) { ErrorBoxes.push_back(text); });
    }
    void TearDown() override {
        forms_.clear();
        ui::Application->SetErrorBoxHandler(nullptr);
        GUITestRunner::SetSettingsFilePath({});
        EXPECT_TRUE(ErrorBoxes.empty()) << ErrorBoxes.front();
    }

    // A runner window owned by the application object, as the entry makes it, but not
    // the main form; freed with the fixture.
    GUITestRunner::TGUITestRunner& NewRunner(ITestPtr suite = ThreeLevelTree()) {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        forms_.emplace_back(form);
        form->SetSuite(std::move(suite));
        return *form;
    }
    void FreeRunner(GUITestRunner::TGUITestRunner& form) {
        std::erase_if(forms_, [&](const auto& owned) { return owned.get() == &form; });
    }
    std::string Dir(const char* name) const { return dir_.filePath(name).toStdString(); }

    std::string SettingsPath;
    std::vector<std::string> ErrorBoxes;

private:
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<GUITestRunner::TGUITestRunner>> forms_;
};

} // namespace RunnerTests
