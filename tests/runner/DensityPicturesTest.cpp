// The pictures of Run at all densities in the window: each density's pictures of the selected
// test side by side in the Pictures pane (read from the private folder the console program
// pictured into, then removed), File > Save report... writing the all-densities report, and
// pictures that cannot be read or lines that name them wrongly costing one sentence only.

#include "RunnerFixture.h"
#include "platform/runner/widgets/PicturesPane.h"
#include "platform/runner/window/GUITestRunner.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>
#include <map>
#include <set>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TPicturesPane;
using GUITestRunner::TTestStatus;

namespace {

// A picture of `size` in `colour` with a dark band, so that it is anything but blank.
QImage Picture(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = size.height() / 3; y < size.height() / 2; ++y) {
        for (int x = 4; x < size.width() - 4; ++x) {
            image.setPixel(x, y, qRgb(20, 20, 20));
        }
    }
    return image;
}

// The events of one density's child: TFakeTests.TestPass and TestFail pass; after each, what
// `after` gives for it (picture lines) is written as that density's.
std::string ChildWith(int density, const std::function<std::string(const char* test)>& after) {
    const std::string d = "density\t" + std::to_string(density) + '\t';
    std::string text = d + "TestProgramConsole events 1\n" + d + "root\tProg\n" + d +
                       "plan\tTFakeTests\tTestPass\n" + d + "plan\tTFakeTests\tTestFail\n";
    for (const char* test : {"TestPass", "TestFail"}) {
        text += d + "start\t" + test + '\n' + d + "end\t1000000\n";
        std::string lines = after(test);
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at) + 1;
            text += d + lines.substr(at, end - at);
            at = end;
        }
    }
    return text + d + "done\n";
}

// The picture lines of `test` at `density`: its picture and overlay, by their usual names.
std::string PictureLines(const std::string& test, int density) {
    const std::string name = "TFakeTests." + test + '@' + std::to_string(density);
    return "picture\tTForm\t" + name + ".png\t" + name + ".overlay.png\t\n";
}

class DensityPictures : public RunnerFixture {
protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        own_ = NewRunner().PixelsPerInch();
        other_ = own_ == 144 ? 96 : 144;
    }

    // A stand-in console program: it puts into its --pictures folder what `prepare` makes
    // there (in the shell, the folder in $pictures), its report "$0.html" at its --html path,
    // then writes `stream` and does what `tail` says.
    QString FakeConsole(const std::string& stream, const std::string& prepare = "",
                        const std::string& tail = "exit 0") {
        const QString program = Text(Dir("TestProgramConsole"));
        WriteFile(program + ".stream", stream);
        WriteFile(program, "#!/bin/sh\n"
                           "for a in \"$@\"; do case \"$a\" in\n"
                           "  --pictures=*) pictures=\"${a#--pictures=}\";;\n"
                           "  --html=*) html=\"${a#--html=}\";;\n"
                           "esac; done\n"
                           "echo \"$pictures\" > \"$0.folder\"\n"
                           "if [ -f \"$0.html\" ]; then cp \"$0.html\" \"$html\"; fi\n" +
                               prepare + "\ncat \"$0.stream\"\n" + tail + "\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    static void WriteFile(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Writes `image` as a PNG named `name` in the test's folder; returns the shell line that
    // copies it into the pictures folder as `as`.
    std::string Prepared(const QImage& image, const std::string& name, const std::string& as) {
        EXPECT_TRUE(image.save(Text(Dir(name.c_str())), "PNG"));
        return "cp '" + Dir(name.c_str()) + "' \"$pictures/" + as + "\"\n";
    }
    // Pictures and overlays of `test` at both densities: at the window's own 200 x 100, at the
    // other density 1.5 times as large; the overlays in another colour.
    std::string BothDensities(const std::string& test) {
        std::string prepare;
        for (const int density : {own_, other_}) {
            const QSize size = density == own_ ? QSize(200, 100) : QSize(300, 150);
            const std::string name = "TFakeTests." + test + '@' + std::to_string(density);
            pictures_[density] = Picture(size, Qt::white);
            overlays_[density] = Picture(size, QColor(0x1f, 0x5f, 0xbf));
            prepare += Prepared(pictures_[density], name + ".png", name + ".png") +
                       Prepared(overlays_[density], name + ".overlay.png", name + ".overlay.png");
        }
        return prepare;
    }
    static void RunAndWait(TGUITestRunner& form) {
        form.RunAtAllDensities();
        ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 60000)) << "still running";
    }
    static void Select(TGUITestRunner& form, int node) {
        form.TestTree()->setCurrentIndex(form.Model().IndexOf(node));
    }
    // The two densities as the window's list takes them.
    QString Both() const { return QString("%1,%2").arg(own_).arg(other_); }

    int own_ = 96;
    int other_ = 144;
    std::map<int, QImage> pictures_;
    std::map<int, QImage> overlays_;
};

} // namespace

// The main path: after the run, the selected test's pictures of each density, a tab each in
// density order, the window's own on view and marked; the overlay toggle switches every one;
// each density's warnings; the folder gone; a plain run brings back the one-density pane.
TEST_F(DensityPictures, ThePaneShowsEachDensitysPicturesATabApart) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    ASSERT_TRUE(form.SetDensities(Both()));
    const std::string warning =
        "TForm.Edit1 at " + std::to_string(other_) +
        " ppi: overlaps a sibling: overlaps Edit2 by 10 × 24 px at (100, 10)";
    const auto lines = [&](int density) {
        return [&, density](const char* test) {
            return test == std::string("TestFail")
                       ? PictureLines(test, density) +
                             (density == other_ ? "warning\t" + warning + '\n' : "")
                       : std::string();
        };
    };
    const QString program = FakeConsole(StreamHeader + ChildWith(own_, lines(own_)) +
                                            ChildWith(other_, lines(other_)) + "done\n",
                                        BothDensities("TestFail"));
    form.SetConsoleProgram(program);
    Select(form, TestFail);
    RunAndWait(form);
    ASSERT_TRUE(form.StatusMessage().startsWith("Finished at "))
        << form.StatusMessage().toStdString();

    TPicturesPane& pane = *form.PicturesPane();
    const std::vector<QLabel*> labels = pane.PictureLabels();
    ASSERT_EQ(labels.size(), 2u) << pane.Line()->text().toStdString();
    QCoreApplication::processEvents();
    const int low = std::min(own_, other_);
    const int high = std::max(own_, other_);
    EXPECT_EQ(Shown(labels[0]), pictures_[low]);
    EXPECT_EQ(Shown(labels[1]), pictures_[high]);
    // The window's own density on view first, the other a tab away.
    EXPECT_EQ(pane.ShownDensity(), own_);
    EXPECT_EQ(labels[0]->isVisibleTo(&pane), low == own_);
    EXPECT_EQ(labels[1]->isVisibleTo(&pane), high == own_);
    EXPECT_EQ(pane.DensityTabs()->count(), 2);
    // The window's own density marked, in words and in bold as in the tree's header.
    std::map<QString, bool> captions; // caption -> bold
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->text().startsWith("TForm at ")) {
            captions[label->text()] = label->font().bold();
        }
    }
    EXPECT_EQ(captions,
              (std::map<QString, bool>{
                  {QString("TForm at %1 ppi (this screen), 200 × 100 px").arg(own_), true},
                  {QString("TForm at %1 ppi, 300 × 150 px").arg(other_), false}}));

    pane.OverlayToggle()->click();
    EXPECT_EQ(Shown(labels[0]), overlays_[low]);
    EXPECT_EQ(Shown(labels[1]), overlays_[high]);
    pane.OverlayToggle()->click();
    EXPECT_EQ(Shown(labels[0]), pictures_[low]);

    ASSERT_EQ(pane.Warnings()->topLevelItemCount(), 1);
    const QTreeWidgetItem& item = *pane.Warnings()->topLevelItem(0);
    EXPECT_EQ(item.text(TPicturesPane::ControlColumn), "Edit1");
    EXPECT_EQ(item.text(TPicturesPane::DensityColumn), QString("%1 ppi").arg(other_));

    // The private folder went once its pictures were read.
    QFile folderFile(program + ".folder");
    ASSERT_TRUE(folderFile.open(QIODevice::ReadOnly));
    const QString folder = QString::fromUtf8(folderFile.readAll()).trimmed();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).path()));

    // A test that ran and closed no form, and one that did not run.
    Select(form, TestPass);
    EXPECT_TRUE(pane.PictureLabels().empty());
    EXPECT_EQ(pane.Line()->text(), "No picture: TestPass closed no form at any density.");
    Select(form, TestOne);
    EXPECT_EQ(pane.Line()->text(), "TestOne has not run: run it to see the forms it shows.");

    // A plain run: the window's own pictures again, the other density's gone.
    form.RunSelected();
    EXPECT_EQ(form.PictureSets().count(other_), 0u);
    Select(form, TestFail);
    EXPECT_TRUE(pane.PictureLabels().empty());
    EXPECT_EQ(pane.Line()->text(), "No picture: TestFail closed no form.");
}

// File > Save report... after the run writes the console program's own all-densities report
// as it wrote it; after Stop, when it wrote none, one made by the same writer from what was
// read, with the pictures read after the Stop (the stand-in's file, written as it started, is
// not taken).
TEST_F(DensityPictures, SaveReportWritesTheAllDensitiesReport) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities(Both()));
    const QString program =
        FakeConsole(StreamHeader + ChildWith(own_, [](const char*) { return std::string(); }) +
                    ChildWith(other_, [](const char*) { return std::string(); }) + "done\n");
    WriteFile(program + ".html", "<!DOCTYPE html>\n<p>the stand-in's report</p>\n");
    form.SetConsoleProgram(program);
    EXPECT_FALSE(form.Action("SaveReportAction")->isEnabled()); // nothing run yet
    RunAndWait(form);
    ASSERT_TRUE(form.Action("SaveReportAction")->isEnabled());
    const QString path = Text(Dir("all.html"));
    ASSERT_TRUE(form.SaveReport(path)) << form.StatusMessage().toStdString();
    EXPECT_EQ(form.StatusMessage(), "Report saved to " + path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "<!DOCTYPE html>\n<p>the stand-in's report</p>\n");
    saved.close();

    // Stopped after TestPass pictured a form at the window's density.
    ASSERT_TRUE(form.SetDensities(QString::number(own_)));
    const std::string d = "density\t" + std::to_string(own_) + '\t';
    const std::string name = "TFakeTests.TestPass@" + std::to_string(own_);
    FakeConsole(StreamHeader + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" + d +
                    "plan\tTFakeTests\tTestPass\n" + d + "plan\tTFakeTests\tTestFail\n" + d +
                    "start\tTestPass\n" + d + "end\t2000000\n" + d +
                    PictureLines("TestPass", own_) + d + "start\tTestFail\n",
                Prepared(Picture({120, 80}, Qt::yellow), "stopped.png", name + ".png"),
                "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"; exec sleep 60");
    form.RunAtAllDensities();
    ASSERT_TRUE(
        WaitFor([&] { return form.Model().DensityStatus(0, TestPass) == TTestStatus::Passed; }));
    Select(form, TestPass); // its picture is read when the run ends, not before
    EXPECT_TRUE(form.PicturesPane()->PictureLabels().empty());
    EXPECT_EQ(form.PicturesPane()->Line()->text(),
              "The pictures of each density show when the run ends.");
    form.Action("StopAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 4000));
    ASSERT_TRUE(form.Action("SaveReportAction")->isEnabled());
    ASSERT_EQ(form.PicturesPane()->PictureLabels().size(), 1u);
    EXPECT_EQ(Shown(form.PicturesPane()->PictureLabels()[0]), Picture({120, 80}, Qt::yellow));

    ASSERT_TRUE(form.SaveReport(path)) << form.StatusMessage().toStdString();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_FALSE(html.contains("stand-in"));
    const QString at = QString::number(own_);
    for (const char* test : {"TestPass", "TestFail"}) {
        EXPECT_EQ(
            html.count(QString("data-test=\"TFakeTests.%1\" data-density=\"%2\"").arg(test, at)), 1)
            << test;
    }
    EXPECT_TRUE(html.contains("data-picture=\"TFakeTests.TestPass@" + at + "\""));
    EXPECT_TRUE(html.contains("data:image/png;base64,iVBORw0KGgo")) << "the picture inline";
}

// A picture that cannot be read, or a line that names one wrongly: one sentence in the status
// line; the density's other pictures and every outcome stand.
TEST_F(DensityPictures, APictureThatCannotBeShownIsOneSentenceAndTheRestStands) {
    struct Case {
        const char* Name;
        // The shell that puts TestPass's picture at the other density in place.
        std::string Prepare;
        // TestPass's picture lines at the other density.
        std::string Lines;
        // What the status line says after the run's own sentence: its end, or where it
        // ends with ": " or a quote, a part of it (the system's reason, in the user's
        // language, or a path in a temporary folder follows).
        std::string Status;
        std::size_t Shown; // TestPass's pictures in the pane
    };
    const std::string name = "TFakeTests.TestPass@" + std::to_string(other_) + ".png";
    const std::string otherPicture = "picture\tTForm\t" + name + "\t\t\n";
    const std::string goodPicture = Prepared(Picture({60, 40}, Qt::green), "good.png", name);
    const Case cases[] = {
        {"missing", "", otherPicture, name + "\" cannot be shown in the report: ", 1},
        {"two missing", "", otherPicture + otherPicture, "2 pictures are not shown. The picture \"",
         1},
        {"not a PNG", "echo 'not a picture' > \"$pictures/" + name + "\"", otherPicture,
         name + "\" cannot be shown in the report: it is not a PNG picture.", 1},
        {"a FIFO", "mkfifo \"$pictures/" + name + "\"", otherPicture,
         name + "\" cannot be shown in the report: it is not a regular file.", 1},
        {"a folder", "mkdir \"$pictures/" + name + "\"", otherPicture,
         name + "\" cannot be shown in the report: it is not a regular file.", 1},
        {"a link", "ln -s '" + Dir("good.png") + "' \"$pictures/" + name + "\"", otherPicture,
         name + "\" cannot be shown in the report: ", 1},
        {"the folder a link",
         goodPicture + "mv \"$pictures\" \"$pictures.moved\"\n" +
             "ln -s \"$pictures.moved\" \"$pictures\"",
         otherPicture, ". No picture of the run was read: its pictures folder had been replaced.",
         0},
        {"a path", goodPicture, "picture\tTForm\t../" + name + "\t\t\n",
         "passed over: line 8: \"picture\" names a file outside its folder.", 1},
        {"a broken escape", goodPicture, "picture\tTForm\t" + name + "\\q\t\t\n",
         "passed over: line 8: a broken escape in field 3.", 1},
        {"a warning with no picture", goodPicture,
         "warning\tTForm at 96 ppi: clipped\n" + otherPicture,
         "passed over: line 8: \"warning\" with no picture of its test before it.", 2},
        {"a reference with no verdict", goodPicture,
         otherPicture + "reference\tmaybe\tTForm differs\n",
         "passed over: line 9: \"maybe\" is no reference's verdict.", 2},
    };
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities(Both()));
    const std::string own = Prepared(Picture({50, 30}, Qt::red), "own.png",
                                     "TFakeTests.TestPass@" + std::to_string(own_) + ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto lines = [&](int density) {
            return [&, density](const char* test) {
                if (test != std::string("TestPass")) {
                    return std::string();
                }
                return density == own_ ? "picture\tTForm\tTFakeTests.TestPass@" +
                                             std::to_string(own_) + ".png\t\t\n"
                                       : c.Lines;
            };
        };
        // The other density first, so its lines' numbers do not depend on the window's.
        form.SetConsoleProgram(FakeConsole(StreamHeader + ChildWith(other_, lines(other_)) +
                                               ChildWith(own_, lines(own_)) + "done\n",
                                           own + c.Prepare));
        RunAndWait(form);
        const QString status = form.StatusMessage();
        EXPECT_TRUE(status.startsWith("Finished at ")) << status.toStdString();
        const QString expected = Text(c.Status);
        if (expected.endsWith(": ") || expected.endsWith('"')) {
            EXPECT_TRUE(status.contains(expected)) << status.toStdString();
            EXPECT_TRUE(status.endsWith('.')) << status.toStdString();
        } else {
            EXPECT_TRUE(status.endsWith(expected)) << status.toStdString();
        }
        EXPECT_FALSE(status.contains('\n'));
        // Every outcome at both densities: the other density's run did not break.
        for (const int density : {0, 1}) {
            for (const int node : {TestPass, TestFail}) {
                EXPECT_EQ(form.Model().DensityStatus(density, node), TTestStatus::Passed)
                    << density << ' ' << node;
            }
        }
        Select(form, TestFail);
        Select(form, TestPass);
        EXPECT_EQ(form.PicturesPane()->PictureLabels().size(), c.Shown);
        EXPECT_TRUE(form.Action("SaveReportAction")->isEnabled());
    }
}

#ifdef CONSOLE_PROGRAM
// The real console program from the build tree, on a tree named as its suite is: the form of
// a constraint test pictured at each density reaches the pane, larger at the higher density,
// with each density's warnings; the saved report holds every (test, density) cell and each
// picture, the very pictures the pane shows.
TEST_F(DensityPictures, TheRealConsoleProgramsPicturesReachThePaneAndTheReport) {
    TGUITestRunner& form = NewRunner(ProgramSuiteMirror({"TestScaleValue", "TestScaleLabel"}));
    ASSERT_TRUE(form.SetDensities("96,144"));
    form.SetConsoleProgram(CONSOLE_PROGRAM);
    RunAndWait(form);
    ASSERT_TRUE(form.StatusMessage().startsWith("Finished at 96 and 144 ppi: 4 of 4 pairs run"))
        << form.StatusMessage().toStdString();

    // Nodes: 0 root, 1 suite, 2 TestScaleValue, 3 TestScaleLabel.
    Select(form, 3);
    TPicturesPane& pane = *form.PicturesPane();
    const std::vector<QLabel*> labels = pane.PictureLabels();
    ASSERT_EQ(labels.size(), 2u) << pane.Line()->text().toStdString();
    const QImage at96 = Shown(labels[0]);
    const QImage at144 = Shown(labels[1]);
    // The same form, half as large again at 144 (give or take the rounding of each size).
    EXPECT_NEAR(at144.width(), at96.width() * 3 / 2, 3);
    EXPECT_NEAR(at144.height(), at96.height() * 3 / 2, 3);
    std::map<QRgb, int> colours;
    for (int y = 0; y < at96.height(); ++y) {
        for (int x = 0; x < at96.width(); ++x) {
            ++colours[at96.pixel(x, y)];
        }
    }
    EXPECT_GT(colours.size(), 2u) << "a blank picture";
    std::set<QString> warned;
    for (int row = 0; row < pane.Warnings()->topLevelItemCount(); ++row) {
        warned.insert(pane.Warnings()->topLevelItem(row)->text(TPicturesPane::DensityColumn));
    }
    // Label1, grown to its minimum width, overlaps Edit1 at 96; whatever else the form
    // breaks, each warning is one of the two densities'.
    EXPECT_TRUE(warned.contains("96 ppi"));
    warned.erase("96 ppi");
    warned.erase("144 ppi");
    EXPECT_TRUE(warned.empty());
    Select(form, 2);
    EXPECT_EQ(pane.Line()->text(), "No picture: TestScaleValue closed no form at any density.");

    const QString path = Text(Dir("report.html"));
    ASSERT_TRUE(form.SaveReport(path)) << form.StatusMessage().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.trimmed().endsWith("</html>"));
    for (const char* test : {"TestScaleValue", "TestScaleLabel"}) {
        for (const char* density : {"96", "144"}) {
            EXPECT_EQ(html.count(QString("data-test=\"TTestUnitAppl.%1\" data-density=\"%2\"")
                                     .arg(test, density)),
                      1)
                << test << " at " << density;
        }
    }
    // Each picture as the pane shows it: its class's inline PNG, at its real size.
    const std::pair<const char*, QImage> shown[] = {{"96", at96}, {"144", at144}};
    for (const auto& [density, image] : shown) {
        const QRegularExpression div(
            QString("<div class=\"pic (\\w+) plain real\"[^>]*data-picture=\"TTestUnitAppl."
                    "TestScaleLabel@%1\" style=\"width:(\\d+)px;height:(\\d+)px\"")
                .arg(density));
        const QRegularExpressionMatch match = div.match(html);
        ASSERT_TRUE(match.hasMatch()) << density;
        EXPECT_EQ(QSize(match.captured(2).toInt(), match.captured(3).toInt()), image.size());
        const QRegularExpression css("\\." + match.captured(1) +
                                     "\\{background-image:url\\(data:image/png;base64,([^)]+)\\)");
        const QRegularExpressionMatch data = css.match(html);
        ASSERT_TRUE(data.hasMatch()) << density;
        const QImage inline_ =
            QImage::fromData(QByteArray::fromBase64(data.captured(1).toLatin1()), "PNG");
        EXPECT_EQ(inline_.convertToFormat(QImage::Format_RGB32), image) << density;
    }
}
#endif
