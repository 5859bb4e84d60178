// The module of Qt's form loader: opened by its path, once, and every way it cannot be one
// sentence naming the path.

#include "FormFiles.h"

#include "platform/forms/DesignerModule.h"
#include "platform/system/SysUtils.h"

#include <QWidget>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using formtest::TFolder;

// Turns the outcome into a string either way: the refusal's text, or "opened" when nothing was
// thrown, so a module that opens against expectation shows up as a plain mismatch. Only
// sys::Exception is caught; another type leaves the helper and fails the test.
std::string RefusalOf(const std::string& path) {
    try {
        (void)forms::OpenDesignerModule(path);
    } catch (const sys::Exception& problem) {
        return problem.what();
    }
    return "opened";
}

TEST(DesignerModule, TheBuildsModuleOpensOnceAndLoadsAForm) {
    const forms::TDesignerLoader& loader = forms::OpenDesignerModule(DESIGNER_MODULE);
    // Compares addresses, not contents: a second open of the same path must give back the very
    // same loader.
    EXPECT_EQ(&forms::OpenDesignerModule(DESIGNER_MODULE), &loader);
    const std::string bytes =
        formtest::UiForm(formtest::Placed("QLabel", "hello", 10, 10, 80, 20, "Hello"));
    std::vector<std::string> notes;
    std::string error;
    const std::unique_ptr<QWidget> widget(
        loader.Load(bytes, forms::TDesignerScan{}, "/nonexistent", notes, error));
    // Fatal, because the next check goes through the pointer.
    ASSERT_TRUE(widget) << error;
    EXPECT_NE(widget->findChild<QWidget*>("hello"), nullptr);
    EXPECT_EQ(notes, std::vector<std::string>{});
}

TEST(DesignerModule, AMissingModuleSaysSoAndNamesItsPath) {
    const TFolder folder;
    // The folder is new and empty, so the path has the module's usual file name with nothing
    // behind it.
    const std::string path = (folder.Path() / forms::DesignerModuleFile).string();
    EXPECT_EQ(RefusalOf(path), "Qt Designer forms need the program's module " + path +
                                   ", which is missing: install the program again");
}

TEST(DesignerModule, AFileThatIsNoSharedObjectGivesTheLoadersReason) {
    const TFolder folder;
    const std::string path = folder.Write(std::string(forms::DesignerModuleFile), "not ELF");
    const std::string refusal = RefusalOf(path);
    EXPECT_TRUE(refusal.starts_with("Qt Designer forms need the program's module " + path +
                                    ", which cannot be loaded: "))
        << refusal;
    // The fixed words around the path take 44 + 26 = 70 characters, so anything longer carries at
    // least one character of the loader's own reason.
    EXPECT_GT(refusal.size(), path.size() + 70) << "no reason given: " << refusal;
}

TEST(DesignerModule, ASharedObjectWithoutTheEntryIsNotThisBuilds) {
    // Qt's core library: a real shared object, loaded already, that has no such entry.
    Dl_info info{};
    // dladdr returns 0 when no loaded object holds the address; info would then keep its null
    // dli_fname, from which no std::string can be built.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&qVersion), &info), 0);
    const std::string path = info.dli_fname;
    EXPECT_EQ(RefusalOf(path), "Qt Designer forms need the program's module " + path +
                                   ", which is not this build's: install the program again");
}

} // namespace
