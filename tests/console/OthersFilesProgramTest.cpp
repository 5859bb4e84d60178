// TestProgramConsole with files that are not its own: another user's link planted in a
// shared folder as its report, a picture or a folder on the way is refused in one sentence
// and nothing is written through it; a FIFO nobody reads, as its report or its shard status
// file, is one sentence at once; a FIFO named like a reference fails that test at once.

#include "../common/Files.h"
#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::size_t Times(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches would be counted
    // too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The test's folder, open to nobody, with a sticky, world-writable folder in it (as /tmp
// is) and a file of root's that nobody would like overwritten.
class OthersFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        // QTemporaryDir creates a folder that only its owner may enter; without this, nobody could
        // not reach the shared folder to plant a link.
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(Shared().c_str(), 0700), 0);
        // The mode is set by a separate chmod because the umask would clear bits from the one
        // given to mkdir. Both the sticky bit and write access for others are needed to make the
        // folder resemble /tmp.
        ASSERT_EQ(::chmod(Shared().c_str(), 01777), 0);
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before a program starts.
        std::ofstream(Victim()) << "kept";
    }
    void NeedRootAndRunuser() {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the links are planted by nobody, which needs root";
        }
        if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "runuser is missing";
        }
    }
    // The link is made as nobody so that its owner differs from that of the program under test.
    // The target need not exist, which the link to a missing folder below relies on.
    void Plant(const std::string& target, const std::string& link) {
        const std::string command = "runuser -u nobody -- ln -s '" + target + "' '" + link + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string Shared() const { return root_ + "/shared"; }
    std::string Victim() const { return root_ + "/victim"; }
    // The expected sentence names the link and its folder but not the target.
    std::string Planted(const std::string& link) const {
        return link + " is a symbolic link owned by nobody in the shared folder " + Shared() +
               "; not followed, as another user may have planted it.";
    }

    // Removes the folder with its links and FIFOs when the fixture is destroyed.
    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(OthersFiles, APlantedLinkAsTheReportIsRefusedBeforeTheRun) {
    NeedRootAndRunuser();
    const std::string report = Shared() + "/r.xml";
    Plant(Victim(), report);
    // This link stands for a folder on the way to the report. Its target does not exist, so a
    // program that followed the link and created missing folders would leave "made" behind, which
    // the last check looks for.
    Plant(root_ + "/made/deeper", Shared() + "/d");
    for (const std::string& option :
         {"--xml=" + report, "--html=" + report, "--xml=" + Shared() + "/d/r.xml"}) {
        SCOPED_TRACE(option);
        const TConsoleRun run = Start({"--density=96", QString::fromStdString(option)});
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        // The message must name the link itself: for "/d/r.xml" that is the folder "/d", not the
        // report path given in the option.
        const std::string link = option.ends_with("/d/r.xml") ? Shared() + "/d" : report;
        EXPECT_TRUE(Contains(run.err, Planted(link))) << run.err;
        EXPECT_FALSE(Contains(run.out, "PASS")) << "checked before the run: " << run.out;
        EXPECT_EQ(ReadFile(Victim()), "kept");
        EXPECT_FALSE(QDir(QString::fromStdString(root_ + "/made")).exists());
    }
}

TEST_F(OthersFiles, APlantedPictureIsRefusedInOneSentenceAndTheRestAreWritten) {
    NeedRootAndRunuser();
    // Picture files are named by test path and density, so this name has to match the
    // --density=120 below for the run to meet the link.
    const std::string picture = Shared() + "/TTestUnitAppl.TestScaleLabel@120.png";
    Plant(Victim(), picture);
    const TConsoleRun run =
        Start({"--density=120", "--brief", QString::fromStdString("--pictures=" + Shared())});
    // Counting the sentence shows that it is not repeated; the next check pins the words before
    // it.
    EXPECT_EQ(Times(run.err, Planted(picture)), 1u) << run.err;
    EXPECT_TRUE(Contains(run.err, "Cannot write " + picture + ": " + Planted(picture))) << run.err;
    EXPECT_EQ(ReadFile(Victim()), "kept");
    // The overlay of the same test has its own file name with no link there, so it must still be
    // written.
    EXPECT_TRUE(QFile::exists(
        QString::fromStdString(Shared() + "/TTestUnitAppl.TestScaleLabel@120.overlay.png")));
}

TEST_F(OthersFiles, AFifoNobodyReadsIsOneSentenceAtOnce) {
    const std::string fifo = root_ + "/fifo";
    // Opening a FIFO for writing normally blocks until someone opens it for reading, so a plain
    // open would hang the run here. No second user is involved, so this test does not need root.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string said = "nobody reads FIFO " + fifo;
    for (const std::string& option : {"--xml=" + fifo, "--html=" + fifo}) {
        SCOPED_TRACE(option);
        const TConsoleRun run = Start({"--density=96", QString::fromStdString(option)});
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_TRUE(Contains(run.err, said)) << run.err;
    }
    // The status file comes through the environment and not through an option; the same sentence
    // is expected behind a prefix that names the file's role.
    const TConsoleRun sharded =
        Start({"--density=96"}, {{"TEST_SHARD_STATUS_FILE", QString::fromStdString(fifo)}});
    EXPECT_EQ(sharded.exitCode, 2) << sharded.out << sharded.err;
    EXPECT_TRUE(Contains(sharded.err, "shard status file " + fifo + ": " + said)) << sharded.err;
}

TEST_F(OthersFiles, AReferenceThatIsAFifoFailsItsTestAtOnce) {
    const std::string references = root_ + "/references";
    ASSERT_EQ(::mkdir(references.c_str(), 0755), 0);
    const std::string fifo = references + "/TTestUnitAppl.TestScaleLabel@120.png";
    // Opening a FIFO for reading waits for a writer, so the comparison has to look at the file
    // type before it opens the reference.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const TConsoleRun run = Start(
        {"--density=120", "--brief", QString::fromStdString("--pictures-compare=" + references)});
    // The exit code is 1, as for a failed test, and not the 2 of an unusable report: the run goes
    // on and only the comparison fails.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "FAIL  TTestUnitAppl.TestScaleLabel")) << run.out;
    EXPECT_TRUE(Contains(run.out, "The reference " + fifo + " is not a regular file.")) << run.out;
}

} // namespace
