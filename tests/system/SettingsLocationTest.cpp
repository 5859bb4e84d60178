// Where the settings file goes: beside a build-tree or copied executable, under the user's
// configuration folder for an installed one (bin/ with its menu entry in share/), with the
// XDG rules for the folder.

#include "platform/system/SettingsLocation.h"
#include "platform/system/Version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TVariables = std::map<std::string, std::string>;

sys::TGetEnv EnvironmentOf(const TVariables& variables) {
    return [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("settings-location-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // An executable at `folder`/TestProgram, with the menu entry in `prefix`/share when given.
    fs::path Executable(const fs::path& folder, const fs::path& prefix = {}) {
        fs::create_directories(root / folder);
        std::ofstream(root / folder / "TestProgram") << "";
        if (!prefix.empty()) {
            const fs::path applications = root / prefix / "share" / "applications";
            fs::create_directories(applications);
            std::ofstream(applications / (std::string(sys::PackageName()) + ".desktop")) << "";
        }
        return root / folder / "TestProgram";
    }
    fs::path root;
};

TEST_F(SettingsLocation, OnlyABinFolderWithItsMenuEntryBesideItIsInstalled) {
    const TVariables user = {{"XDG_CONFIG_HOME", "/home/u/.config"}};
    struct Case {
        const char* what;
        fs::path folder;
        fs::path prefix; // where the menu entry is, if anywhere
        bool installed;
    };
    const Case cases[] = {
        {"installed under a prefix", "usr/bin", "usr", true},
        {"a build tree", "build/app", "", false},
        {"a copy in a folder named bin", "copy/bin", "", false},
        {"a menu entry, but not in a bin folder", "usr/libexec", "usr", false},
        {"a menu entry of another prefix", "opt/bin", "usr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path executable = Executable(c.folder, c.prefix);
        EXPECT_EQ(sys::IsInstalled(executable), c.installed);
        const fs::path settings = sys::SettingsFileOf(executable, "dunit.ini", EnvironmentOf(user));
        EXPECT_EQ(settings, c.installed ? fs::path("/home/u/.config/TestProgram/dunit.ini")
                                        : executable.parent_path() / "dunit.ini");
    }
    // A menu entry that is a folder is no menu entry.
    fs::create_directories(root / "odd/share/applications" /
                           (std::string(sys::PackageName()) + ".desktop"));
    EXPECT_FALSE(sys::IsInstalled(Executable("odd/bin")));
}

TEST(UserConfigFolder, FollowsTheXdgRules) {
    struct Case {
        TVariables variables;
        fs::path folder;
    };
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg"},
        {{{"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/u"}}, "/home/u/.config"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::UserConfigFolder(EnvironmentOf(c.variables)), c.folder);
    }
    // With neither variable, the account's home folder (always absolute) is used.
    const fs::path fallback = sys::UserConfigFolder(EnvironmentOf({}));
    EXPECT_TRUE(fallback.empty() || (fallback.is_absolute() && fallback.filename() == ".config"))
        << fallback;
}

} // namespace
