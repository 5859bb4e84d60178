// Links in shared folders, as the writer and the small-file reader follow them: another
// user's link in a sticky, world-writable folder is refused (one sentence naming the link
// and its owner, nothing written, nothing made), whether it is the file itself or a folder
// on the way; the process's own links, the folder owner's and links in other folders are
// followed. The links are made by nobody, so these tests run as root.

#include "platform/system/ProtectedLinks.h"
#include "platform/system/OutputFile.h"
#include "platform/system/SmallFile.h"
#include "tests/common/Files.h"
#include "tests/system/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t NobodyId = 65534;

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A link made by nobody, as another user would plant it.
void PlantLink(const std::string& target, const std::string& link) {
    const std::string command = "runuser -u nobody -- ln -s " + Quoted(target) + " " + Quoted(link);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    struct stat status {};
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, NobodyId);
}

void OwnLink(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
}

void MakeFolder(const std::string& path, mode_t mode, uid_t owner = 0) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : NobodyId), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0); // after mkdir's umask
}

// A folder of the test's: a sticky, world-writable folder in it ("shared", root's, like
// /tmp), and a file another user would like root to overwrite (victims/v).
struct TScene {
    TScene() {
        // Open to nobody, who plants links below.
        EXPECT_EQ(::chmod(root.Path().c_str(), 0755), 0);
        MakeFolder(Shared(), 01777);
        EXPECT_EQ(::mkdir(Victims().c_str(), 0755), 0);
        std::ofstream(Victim()) << "kept";
    }
    std::string Shared() const { return root.In("shared"); }
    std::string Victims() const { return root.In("victims"); }
    std::string Victim() const { return root.In("victims/v"); }

    TTempFolder root;
};

class ProtectedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the links are planted by nobody, which needs root";
        }
        if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "runuser is missing";
        }
    }
};

struct TCase {
    const char* Name;
    // Makes the links; returns the path the program is given.
    std::function<std::string(TScene&)> Make;
    // The link the sentence names, when the path is refused ("" when it is followed).
    std::function<std::string(TScene&)> Refused;
};

std::vector<TCase> Cases() {
    return {
        {"the process's own link in a sticky, world-writable folder",
         [](TScene& t) {
             OwnLink(t.Victim(), t.Shared() + "/r.xml");
             return t.Shared() + "/r.xml";
         },
         nullptr},
        {"nobody's link there",
         [](TScene& t) {
             PlantLink(t.Victim(), t.Shared() + "/r.xml");
             return t.Shared() + "/r.xml";
         },
         [](TScene& t) {
             return t.Shared() + "/r.xml";
         }},
        {"nobody's link in a world-writable folder that is not sticky",
         [](TScene& t) {
             MakeFolder(t.root.In("open"), 0777);
             PlantLink(t.Victim(), t.root.In("open/r.xml"));
             return t.root.In("open/r.xml");
         },
         nullptr},
        {"the folder owner's link in a sticky folder of theirs",
         [](TScene& t) {
             MakeFolder(t.root.In("theirs"), 01777, NobodyId);
             PlantLink(t.Victim(), t.root.In("theirs/r.xml"));
             return t.root.In("theirs/r.xml");
         },
         nullptr},
        {"nobody's link as a folder on the way",
         [](TScene& t) {
             PlantLink(t.Victims(), t.Shared() + "/d");
             return t.Shared() + "/d/v";
         },
         [](TScene& t) {
             return t.Shared() + "/d";
         }},
        {"nobody's link behind the process's own",
         [](TScene& t) {
             PlantLink(t.Victim(), t.Shared() + "/planted");
             OwnLink(t.Shared() + "/planted", t.root.In("own"));
             return t.root.In("own");
         },
         [](TScene& t) {
             return t.Shared() + "/planted";
         }},
    };
}

std::string Expected(const std::string& path, const std::string& link, const std::string& folder) {
    return "Cannot write " + path + ": " + link + " is a symbolic link owned by nobody in the " +
           "shared folder " + folder + "; not followed, as another user may have planted it.";
}

TEST_F(ProtectedLinks, TheWriterFollowsOnlyLinksNoOtherUserCouldHavePlanted) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TScene scene;
        const std::string path = c.Make(scene);
        if (!c.Refused) {
            sys::TOutputFile(path).Commit("report");
            EXPECT_EQ(ReadFile(scene.Victim()), "report");
            continue;
        }
        const std::string link = c.Refused(scene);
        // Refused at the check, and at the commit should the path change in between.
        try {
            sys::TOutputFile file(path);
            ADD_FAILURE() << "followed";
        } catch (const sys::EInOutError& error) {
            EXPECT_EQ(error.what(), Expected(path, link, scene.Shared()));
        }
        EXPECT_EQ(ReadFile(scene.Victim()), "kept");
        EXPECT_EQ(std::distance(fs::directory_iterator(scene.Victims()), fs::directory_iterator()),
                  1);
    }
}

TEST_F(ProtectedLinks, ALinkPlantedAfterTheCheckIsRefusedAtTheCommit) {
    const TScene scene;
    const std::string path = scene.Shared() + "/r.xml";
    sys::TOutputFile file(path);
    PlantLink(scene.Victim(), path);
    try {
        file.Commit("report");
        ADD_FAILURE() << "followed";
    } catch (const sys::EInOutError& error) {
        EXPECT_EQ(error.what(), Expected(path, path, scene.Shared()));
    }
    EXPECT_EQ(ReadFile(scene.Victim()), "kept");
}

// A relative path's link is named from the root, so that the user sees which folder.
TEST_F(ProtectedLinks, ARelativePathsLinkIsNamedFromTheRoot) {
    const TScene scene;
    PlantLink(scene.Victim(), scene.Shared() + "/r.xml");
    const fs::path before = fs::current_path();
    fs::current_path(scene.Shared());
    const sys::TSmallFile file = sys::ReadSmallFile("r.xml", 64);
    std::string said;
    try {
        sys::TOutputFile file("./r.xml");
    } catch (const sys::EInOutError& error) {
        said = error.what();
    }
    fs::current_path(before);
    EXPECT_EQ(said, Expected("./r.xml", scene.Shared() + "/r.xml", scene.Shared()));
    EXPECT_EQ(file.State, sys::TSmallFile::TState::Refused);
    EXPECT_EQ(file.Reason.rfind("is a symbolic link owned by nobody in the shared folder " +
                                    scene.Shared() + ";",
                                0),
              0u)
        << file.Reason;
}

// A dangling planted link must not make root create the folders and the file it names.
TEST_F(ProtectedLinks, ADanglingPlantedLinkMakesNothing) {
    const TScene scene;
    const std::string made = scene.root.In("victims/made");
    // As the file, leading to a file in folders not made yet; as a folder, leading to one.
    PlantLink(made + "/deeper/v", scene.Shared() + "/r.xml");
    PlantLink(made, scene.Shared() + "/d");
    for (const std::string& path : {scene.Shared() + "/r.xml", scene.Shared() + "/d/r.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(sys::TOutputFile(path).Commit("report"), sys::EInOutError);
        EXPECT_FALSE(fs::exists(made));
    }
}

TEST_F(ProtectedLinks, TheReaderFollowsTheSameLinks) {
    using TState = sys::TSmallFile::TState;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TScene scene;
        const std::string path = c.Make(scene);
        const sys::TSmallFile file = sys::ReadSmallFile(path, 64);
        if (!c.Refused) {
            EXPECT_EQ(file.State, TState::Read) << file.Reason;
            EXPECT_EQ(file.Bytes, "kept");
            continue;
        }
        EXPECT_EQ(file.State, TState::Refused);
        EXPECT_EQ(file.Bytes, "");
        const std::string link = c.Refused(scene);
        const std::string reason = "is a symbolic link owned by nobody in the shared folder " +
                                   scene.Shared() +
                                   "; not followed, as another user may have planted it";
        EXPECT_EQ(file.Reason,
                  link == path ? reason : "leads through " + link + ", which " + reason);
    }
    // No link at all, where the caller asks for none: not even the process's own.
    const TScene scene;
    OwnLink(scene.Victim(), scene.root.In("mine"));
    const sys::TSmallFile own = sys::ReadSmallFile(scene.root.In("mine"), 64, sys::TLinks::None);
    EXPECT_EQ(own.State, TState::Refused);
    EXPECT_EQ(own.Reason, "is a symbolic link");
}

} // namespace
