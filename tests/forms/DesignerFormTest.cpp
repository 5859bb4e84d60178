// Qt Designer forms loaded into forms of the platform: what the layout checks find on their
// widgets, what the loader could not do told as notes, and the two scaling models.

#include "FormFiles.h"
#include "tests/common/ParamNames.h"

#include "platform/forms/DesignerForm.h"
#include "platform/forms/FormFile.h"
#include "platform/pictures/FormPicture.h"
#include "platform/pictures/LayoutChecks.h"
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QUiLoader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace formtest;
using pictures::TLayoutProblem;

// What one load gives a test: the form, owned here and so freed when the value leaves scope, and
// the notes the loader wrote about what it could not do. A loss the loader can live with lands in
// Notes; a file it refuses throws EFormFileError instead, and no TLoaded comes back.
struct TLoaded {
    std::unique_ptr<forms::TDesignerForm> Form;
    std::vector<std::string> Notes;
};

// Writes the bytes as form.ui in the test's folder and loads them under that path, so a relative
// image name has a folder to be looked up in and a note can name the file. An EFormFileError is
// not caught here: it ends the calling test as a failure. The tests declare their folder before
// the result, so the folder outlives the form.
TLoaded Load(const TFolder& folder, const std::string& bytes,
             forms::TDesignerScaling scaling = forms::TDesignerScaling::Fonts) {
    const std::string file = folder.Write("form.ui", bytes);
    TLoaded loaded;
    // The loader gets the path and the bytes separately. The notes go straight into the result
    // through the reference.
    loaded.Form = forms::LoadDesignerForm(ui::Application, file, bytes, scaling, loaded.Notes);
    // Shown before it is returned, because the tests read widths, visibility and painted pixels,
    // and a layout gives its widgets their sizes only once it has been applied.
    loaded.Form->ShowSettled();
    return loaded;
}

// Asked of the screen at each call, so the checks run at the density the test process really has
// and not at an assumed 96.
int Density() {
    return ui::Screen->PixelsPerInch();
}

// Puts all the notes into one text, each ended by a newline. A search in it finds a sentence
// whichever note holds it, so such a test depends neither on the order of the notes nor on how
// many there are; it also serves as the failure message.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

// One form with a single layout fault and the finding expected for it. Widgets is the XML that
// goes inside the form's own widget, not a whole file. Control is the object name the finding must
// carry; for the overlapping pair that is "first", the sibling declared earlier.
struct TFaultCase {
    const char* description;
    // Held as a std::string since the cases build it at start-up by joining Placed() fragments
    // with raw XML.
    std::string Widgets;
    TLayoutProblem Problem;
    const char* Control;
};

// Each form holds one fault, the widgets placed far enough from it that no other shows at
// any usual density.
const TFaultCase FaultCases[] = {
    {"a label narrower than its text",
     Placed("QLabel", "caption", 10, 10, 40, 40, "Description of the field"),
     TLayoutProblem::ClippedText, "caption"},
    {"a push button narrower than its text",
     Placed("QPushButton", "apply", 10, 10, 40, 60, "Apply all the changes"),
     TLayoutProblem::ClippedText, "apply"},
    {"a check box narrower than its text",
     Placed("QCheckBox", "remember", 10, 10, 60, 60, "Remember me on this computer"),
     TLayoutProblem::ClippedText, "remember"},
    {"a group box narrower than its title",
     Placed("QGroupBox", "box", 10, 10, 50, 150, "Connection settings"),
     TLayoutProblem::ClippedText, "box"},
    {"a label held below its text by its maximum width in a layout",
     "  <layout class=\"QVBoxLayout\" name=\"column\">\n   <item>\n" +
         Placed("QLabel", "limited", 0, 0, 10, 10, "A caption far longer than forty pixels",
                "   <property name=\"maximumSize\"><size><width>40</width>"
                "<height>16777215</height></size></property>\n") +
         "   </item>\n  </layout>\n",
     TLayoutProblem::ClippedText, "limited"},
    {"siblings that overlap",
     Placed("QLineEdit", "first", 10, 10, 100, 24) + Placed("QLineEdit", "second", 60, 20, 100, 24),
     TLayoutProblem::Overlap, "first"},
    {"a widget past its parent's right edge", Placed("QLineEdit", "wide", 250, 10, 100, 24),
     TLayoutProblem::OutsideParent, "wide"},
    {"a widget inside a frame, past the frame's bottom",
     "  <widget class=\"QFrame\" name=\"frame\">\n   <property name=\"geometry\"><rect><x>10</x>"
     "<y>10</y><width>200</width><height>60</height></rect></property>\n" +
         Placed("QLineEdit", "low", 10, 50, 100, 24) + "  </widget>\n",
     TLayoutProblem::OutsideParent, "low"},
};

// Carries no state of its own: each case makes its own folder and form, so no case can see what
// another left.
class DesignerFault : public ::testing::TestWithParam<TFaultCase> {};

// Asks for exactly one finding, so a case fails both when its fault is missed and when the checks
// report something else beside it. In the frame case, for example, the edit starts at y 50 and is
// 24 high, so it ends at 74 in a frame of height 60, and that must be the only thing reported.
TEST_P(DesignerFault, IsTheOneFindingOfItsForm) {
    const TFolder folder;
    const TLoaded loaded = Load(folder, UiForm(GetParam().Widgets));
    const auto warnings = pictures::CheckLayout(*loaded.Form, Density());
    // Fatal on purpose: the lines below index warnings[0], which does not exist when nothing was
    // found. The lambda runs only on failure and then lists each finding, so a surplus one can be
    // told from the expected one.
    ASSERT_EQ(warnings.size(), 1u) << [&] {
        std::string all;
        for (const auto& warning : warnings) {
            all += warning.Text() + "\n";
        }
        return all;
    }();
    EXPECT_EQ(warnings[0].Problem, GetParam().Problem) << warnings[0].Text();
    EXPECT_EQ(warnings[0].Control, GetParam().Control) << warnings[0].Text();
    // A finding names the form by its class, the same for any file loaded with font scaling; the
    // Qt scaling model has a class name of its own.
    EXPECT_EQ(warnings[0].Form, "TDesignerForm");
}

INSTANTIATE_TEST_SUITE_P(OneFaultEach, DesignerFault, ::testing::ValuesIn(FaultCases),
                         testnames::ByDescription());

// The other side of the fault cases: the same kinds of widget, given room by a layout, must yield
// no finding. The geometry in the file is far too small (10 × 10 for each widget, 120 × 40 for the
// form), so an empty result shows that the sizes the layout settled on are checked and not the
// ones in the file.
TEST(DesignerForm, ALaidOutFormHasNoFindingAndItsWidgetsAreItsControls) {
    const TFolder folder;
    const std::string widgets =
        "  <layout class=\"QFormLayout\" name=\"fields\">\n"
        "   <item row=\"0\" column=\"0\">" +
        Placed("QLabel", "nameLabel", 0, 0, 10, 10, "Name:") +
        "   </item>\n   <item row=\"0\" column=\"1\">" + Placed("QLineEdit", "name", 0, 0, 10, 10) +
        "   </item>\n   <item row=\"1\" column=\"1\">" +
        Placed("QPushButton", "ok", 0, 0, 10, 10, "Save the changes") + "   </item>\n  </layout>\n";
    const TLoaded loaded = Load(folder, UiForm(widgets, 120, 40));
    const pictures::TCheckedControl tree = pictures::ControlTree(*loaded.Form);
    EXPECT_TRUE(pictures::CheckLayout(*loaded.Form, Density()).empty());
    std::vector<std::string> names;
    for (const auto& child : tree.Children) {
        names.push_back(child.Name);
    }
    // The layout is not a control: its three widgets are direct children of the form, in the order
    // the file declares them.
    EXPECT_EQ(names, (std::vector<std::string>{"nameLabel", "name", "ok"}));
    // The layout grew the form past the 120 × 40 the file gave it, as its window shows.
    EXPECT_GE(loaded.Form->Width(), 120);
    // The form, the Qt widget it shows and the control tree must agree on one size, or findings
    // and pictures would be measured against different bounds.
    EXPECT_EQ(loaded.Form->Width(), loaded.Form->View()->width());
    EXPECT_EQ(tree.Bounds.size(), loaded.Form->View()->size());
}

// Two edits both lie past an edge, and just one may be reported. "deep" sits at 300, 300 inside
// contents of 400 × 400, shown through an area of 100 × 80: it can be scrolled to, so it is no
// fault. "beyond" is a sibling of the scroll area, spans x 250 to 350 in the form itself and
// cannot be reached by scrolling.
TEST(DesignerForm, TheContentsOfAScrollAreaMayLiePastItAndOnlyThey) {
    const TFolder folder;
    const std::string widgets =
        "  <widget class=\"QScrollArea\" name=\"scroll\">\n"
        "   <property name=\"geometry\"><rect><x>10</x><y>10</y><width>100</width>"
        "<height>80</height></rect></property>\n"
        "   <widget class=\"QWidget\" name=\"contents\">\n"
        "    <property name=\"geometry\"><rect><x>0</x><y>0</y><width>400</width>"
        "<height>400</height></rect></property>\n" +
        Placed("QLineEdit", "deep", 300, 300, 50, 24) + "   </widget>\n  </widget>\n" +
        Placed("QLineEdit", "beyond", 250, 10, 100, 24);
    const TLoaded loaded = Load(folder, UiForm(widgets));
    const auto warnings = pictures::CheckLayout(*loaded.Form, Density());
    ASSERT_EQ(warnings.size(), 1u) << warnings.front().Text();
    EXPECT_EQ(warnings[0].Control, "beyond");
    EXPECT_EQ(warnings[0].Problem, TLayoutProblem::OutsideParent);
}

// The two connections differ only in their slot, start() and stop(), which belong to a class that
// exists in the form's own program. The whole list of notes is compared, so one note per
// connection would fail: they are counted into a single sentence.
TEST(DesignerForm, ConnectionsToSlotsOfTheFormsOwnClassAreOneNote) {
    const TFolder folder;
    const std::string connections =
        " <connections>\n  <connection><sender>go</sender><signal>clicked()</signal>"
        "<receiver>Form</receiver><slot>start()</slot></connection>\n"
        "  <connection><sender>go</sender><signal>clicked()</signal>"
        "<receiver>Form</receiver><slot>stop()</slot></connection>\n </connections>\n";
    const TLoaded loaded = Load(
        folder, UiForm(Placed("QPushButton", "go", 10, 10, 80, 30, "Go"), 300, 200, connections));
    EXPECT_EQ(loaded.Notes, (std::vector<std::string>{
                                "2 of the file's connections name a signal or slot its widgets "
                                "do not have (the form's own class's): left out"}));
}

// A main window and a dialog are forms too, with what Qt adds to them (a menu bar, a status
// bar): each checked by its declared widgets, the menu bar's text among them.
TEST(DesignerForm, AMainWindowAndADialogLoadShowAndAreChecked) {
    const TFolder folder;
    // Written out in full because UiForm makes a plain QWidget form, and a main window needs a
    // central widget, menu bar and status bar as its children.
    const std::string mainWindow =
        "<ui version=\"4.0\">\n <class>Main</class>\n"
        " <widget class=\"QMainWindow\" name=\"Main\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>400</width>"
        "<height>300</height></rect></property>\n"
        "  <widget class=\"QWidget\" name=\"centralwidget\">\n" +
        Placed("QLabel", "tiny", 10, 10, 8, 8, "Much too long") +
        "  </widget>\n"
        "  <widget class=\"QMenuBar\" name=\"menubar\"/>\n"
        "  <widget class=\"QStatusBar\" name=\"statusbar\"/>\n"
        " </widget>\n</ui>\n";
    const TLoaded main = Load(folder, mainWindow);
    const auto warnings = pictures::CheckLayout(*main.Form, Density());
    ASSERT_EQ(warnings.size(), 1u) << warnings.front().Text();
    EXPECT_EQ(warnings[0].Control, "tiny");
    std::vector<std::string> names;
    for (const auto& child : pictures::ControlTree(*main.Form).Children) {
        names.push_back(child.Name);
    }
    // An exact list: a helper widget that Qt itself adds to a main window and that shows up here
    // as a control would fail the test.
    EXPECT_EQ(names, (std::vector<std::string>{"centralwidget", "menubar", "statusbar"}));

    // Turns the root widget into a dialog by overwriting the 7 letters of its class. The position
    // is looked up in an empty form, which works because the text before the form's widgets is the
    // same in both; the button's own class comes later and is not touched.
    const std::string dialog = UiForm(Placed("QPushButton", "ok", 10, 10, 8, 8, "OK"))
                                   .replace(UiForm("").find("QWidget"), 7, "QDialog");
    const TLoaded shown = Load(folder, dialog);
    // The view must be a real QDialog, not a plain widget holding the dialog's contents.
    EXPECT_NE(qobject_cast<QDialog*>(shown.Form->View()), nullptr);
    EXPECT_EQ(pictures::CheckLayout(*shown.Form, Density()).size(), 1u);
    EXPECT_TRUE(shown.Form->View()->isVisible());
}

// The picture must have exactly the size in the file, 240 × 90, so that a pixel's position in it
// equals the position the file gives.
TEST(DesignerForm, IsPicturedByItsOwnPaintingAtItsSize) {
    const TFolder folder;
    const TLoaded loaded =
        Load(folder, UiForm(Placed("QLabel", "text", 10, 10, 200, 30, "Hello"), 240, 90));
    const QImage picture = pictures::PictureOfForm(*loaded.Form);
    ASSERT_EQ(picture.size(), QSize(240, 90));
    // The label's text is drawn: some pixel of its area is not the window's colour.
    const QRgb background = picture.pixel(230, 80);
    bool drawn = false;
    for (int y = 10; y < 40 && !drawn; ++y) {
        for (int x = 10; x < 80 && !drawn; ++x) {
            drawn = picture.pixel(x, y) != background;
        }
    }
    EXPECT_TRUE(drawn);
}

// The two labels have the same size, and only "held" has a minimum, equal to its bounds. The
// overlay is drawn at 96 and its pixels are read at the coordinates of the file. A widget at x 20
// that is 100 wide has its last column at 20 + 99 = 119, hence the 99 in the positions.
TEST(DesignerForm, ItsOverlayDrawsEachWidgetsBoundsAndLimits) {
    const TFolder folder;
    const TLoaded loaded = Load(
        folder,
        UiForm(Placed("QLabel", "free", 20, 30, 100, 50) +
                   Placed("QLabel", "held", 150, 30, 100, 50, "",
                          "   <property name=\"minimumSize\"><size><width>100</width><height>50"
                          "</height></size></property>\n"),
               300, 120));
    const QImage picture = pictures::PictureOfForm(*loaded.Form);
    const QImage overlay = pictures::OverlayPicture(picture, *loaded.Form, 96);
    // The free label's right edge is its bounds; the held one's is its minimum's too.
    EXPECT_EQ(overlay.pixelColor(20 + 99, 30 + 40), QColor(0x1f, 0x5f, 0xbf));
    // The minimum's colour may appear in any row of the held label's right edge, from y 30 to 79,
    // so the whole edge is searched and not one chosen pixel.
    bool minimumDrawn = false;
    for (int y = 30; y < 80; ++y) {
        minimumDrawn = minimumDrawn || overlay.pixelColor(150 + 99, y) == QColor(0x12, 0x8a, 0x2e);
    }
    EXPECT_TRUE(minimumDrawn);
    EXPECT_NE(overlay.pixelColor(20 + 60, 30 + 25), QColor(0x1f, 0x5f, 0xbf)); // inside: nothing
}

// The font property is inserted just before the geometry: replace() with a length of 0 removes
// nothing. Both UiForm calls take the same arguments, so an offset found in one text fits the
// other. Under font scaling the size must still read as 20 points on the loaded view.
TEST(DesignerForm, KeepsTheFontItsFileGivesTheForm) {
    const TFolder folder;
    const TLoaded loaded =
        Load(folder, UiForm("", 200, 100)
                         .replace(UiForm("", 200, 100).find("  <property name=\"geometry\">"), 0,
                                  "  <property name=\"font\"><font><pointsize>20</pointsize></font>"
                                  "</property>\n"));
    EXPECT_EQ(loaded.Form->View()->font().pointSize(), 20);
}

// One label has a font in the file and the other inherits the application's. Under Qt scaling both
// must end up with a size in pixels worked out at 96 per inch, so the result does not change with
// the screen's font density.
TEST(DesignerForm, QtScalingMeasuresFontsAsAtNinetySixWhateverTheFontDensity) {
    const TFolder folder;
    const std::string widgets =
        Placed("QLabel", "big", 10, 10, 200, 40, "Text",
               "   <property name=\"font\"><font><pointsize>12</pointsize></font></property>\n") +
        Placed("QLabel", "plain", 10, 60, 200, 40, "Text");
    const TLoaded loaded = Load(folder, UiForm(widgets), forms::TDesignerScaling::Qt);
    // The two scaling models have different class names, which keeps their findings apart.
    EXPECT_EQ(loaded.Form->ClassName(), "TDesignerFormQt");
    const auto* big = loaded.Form->View()->findChild<QLabel*>("big");
    const auto* plain = loaded.Form->View()->findChild<QLabel*>("plain");
    ASSERT_TRUE(big && plain);
    EXPECT_EQ(big->font().pixelSize(), 16); // 12 pt at 96 pixels per inch
    // The same conversion as for the label with its own font: points × 96 / 72, rounded. A font of
    // 10 points gives 13.33 and so 13 pixels. The floor of 1 below covers a font set in pixels,
    // for which Qt reports a point size of -1.
    const int applicationPixels =
        static_cast<int>(std::lround(QApplication::font().pointSizeF() * 96 / 72));
    EXPECT_EQ(plain->font().pixelSize(), std::max(1, applicationPixels));
}

// --- What the loader could not do ---------------------------------------------------------

TEST(DesignerForm, ACustomClassBecomesTheClassItExtendsWithANote) {
    const TFolder folder;
    const std::string custom =
        " <customwidgets>\n  <customwidget>\n   <class>FancyLabel</class>\n"
        "   <extends>QLabel</extends>\n   <header>fancylabel.h</header>\n  </customwidget>\n"
        " </customwidgets>\n";
    const TLoaded loaded = Load(
        folder, UiForm(Placed("FancyLabel", "fancy", 10, 10, 100, 30, "Hi"), 300, 200, custom));
    const auto* label = loaded.Form->View()->findChild<QLabel*>("fancy");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Hi");
    ASSERT_EQ(loaded.Notes.size(), 1u) << Joined(loaded.Notes);
    EXPECT_NE(loaded.Notes[0].find("fancy is a FancyLabel"), std::string::npos) << loaded.Notes[0];
    EXPECT_NE(loaded.Notes[0].find("as the QLabel it extends"), std::string::npos);
}

// Here the declared base is unknown too, so there is no class to fall back on. The widget still
// takes its place as a plain one with the geometry of the file, 20, 30, 110 × 70, and the layout
// around it can be checked.
TEST(DesignerForm, AClassOfNoKnownBaseIsAPlaceholderOfItsGeometry) {
    const TFolder folder;
    const std::string custom = " <customwidgets>\n  <customwidget>\n   <class>Gauge</class>\n"
                               "   <extends>VendorWidget</extends>\n  </customwidget>\n"
                               " </customwidgets>\n";
    const TLoaded loaded =
        Load(folder, UiForm(Placed("Gauge", "gauge", 20, 30, 110, 70), 300, 200, custom));
    const auto* gauge = loaded.Form->View()->findChild<QWidget*>("gauge");
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->geometry(), QRect(20, 30, 110, 70));
    EXPECT_NE(Joined(loaded.Notes)
                  .find("gauge is a Gauge, a class this program cannot create: "
                        "shown as a plain placeholder"),
              std::string::npos)
        << Joined(loaded.Notes);
}

// The offscreen platform has no GPU surface, on which Qt crashes flushing an OpenGL widget.
TEST(DesignerForm, AnOpenGLWidgetOrOneExtendingItIsAPlaceholderWithANote) {
    const TFolder folder;
    const std::string custom = " <customwidgets>\n  <customwidget>\n   <class>Scene</class>\n"
                               "   <extends>QOpenGLWidget</extends>\n  </customwidget>\n"
                               " </customwidgets>\n";
    const TLoaded loaded = Load(folder, UiForm(Placed("QOpenGLWidget", "gl", 10, 10, 100, 50) +
                                                   Placed("Scene", "scene", 10, 70, 100, 50),
                                               300, 200, custom));
    ui::Application->ProcessMessages(); // painted and flushed
    const auto* gl = loaded.Form->View()->findChild<QWidget*>("gl");
    ASSERT_NE(gl, nullptr);
    EXPECT_FALSE(gl->inherits("QOpenGLWidget"));
    EXPECT_EQ(gl->geometry(), QRect(10, 10, 100, 50));
    EXPECT_FALSE(loaded.Form->View()->findChild<QWidget*>("scene")->inherits("QOpenGLWidget"));
    const std::string notes = Joined(loaded.Notes);
    EXPECT_NE(notes.find("gl is a QOpenGLWidget, drawn by OpenGL"), std::string::npos) << notes;
    EXPECT_NE(notes.find("scene is a Scene, a class this program cannot create: shown as a plain "
                         "placeholder"),
              std::string::npos)
        << notes;
    // Taking a picture paints the form once more, now into an image, and the placeholders must
    // come through that too.
    EXPECT_FALSE(pictures::PictureOfForm(*loaded.Form).isNull());
}

// Whatever Qt's loader can make, as a child and as the form itself, loads, shows, is checked
// and pictured, and is freed: none of them crashes a run.
TEST(DesignerForm, EachClassQtsLoaderOffersIsShownCheckedAndPictured) {
    const TFolder folder;
    const QStringList classes = QUiLoader().availableWidgets();
    // Guards against a loop that passes because the loader offered nothing, or next to nothing.
    ASSERT_GT(classes.size(), 40);
    for (const QString& name : classes) {
        const std::string cls = name.toStdString();
        // Names the class in each failure reported inside the loop body.
        SCOPED_TRACE(cls);
        const std::string top = "<ui version=\"4.0\"><widget class=\"" + cls +
                                "\" name=\"Top\"><property name=\"geometry\"><rect><x>0</x>"
                                "<y>0</y><width>200</width><height>100</height></rect></property>"
                                "</widget></ui>\n";
        for (const std::string& form : {UiForm(Placed(cls, "child", 10, 10, 150, 80)), top}) {
            const TLoaded loaded = Load(folder, form);
            ui::Application->ProcessMessages();
            (void)pictures::CheckLayout(*loaded.Form, Density());
            const QImage picture = pictures::PictureOfForm(*loaded.Form);
            EXPECT_FALSE(pictures::OverlayPicture(picture, *loaded.Form, Density()).isNull());
        }
    }
    // Each form belongs to a TLoaded that dies at the end of its pass, so the application must
    // have no component left by now.
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
}

// The image is saved before the load, in the folder that receives form.ui, and the file names it
// without a path. The label that finds its image must cause no note; the other gets one with the
// file and line to look at.
TEST(DesignerForm, AnImageIsFoundBesideTheFileElseANoteNamesItsLine) {
    const TFolder folder;
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString((folder.Path() / "dot.png").string())));
    const auto pixmap = [](const std::string& file) {
        return "   <property name=\"pixmap\"><pixmap>" + file + "</pixmap></property>\n";
    };
    const TLoaded loaded = Load(
        folder, UiForm(Placed("QLabel", "found", 10, 10, 20, 20, "", pixmap("dot.png")) +
                       Placed("QLabel", "lost", 40, 10, 20, 20, "", pixmap("gone/missing.png"))));
    const auto* found = loaded.Form->View()->findChild<QLabel*>("found");
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->pixmap().isNull());
    const std::string notes = Joined(loaded.Notes);
    EXPECT_EQ(notes.find("dot.png"), std::string::npos) << notes;
    // The lost label's pixmap is on the 11th line of the file.
    EXPECT_NE(notes.find("the image gone/missing.png (" + (folder.Path() / "form.ui").string() +
                         ", line 12) is not found beside the form"),
              std::string::npos)
        << notes;
}

// An entity that names a file is never read: nothing reaches the form from outside it.
TEST(DesignerForm, AnExternalEntityIsNotReadAndAResourceFileIsANote) {
    const TFolder folder;
    const std::string secret = folder.Write("secret.txt", "the secret");
    const TLoaded loaded =
        Load(folder, "<!DOCTYPE ui [<!ENTITY x SYSTEM \"file://" + secret +
                         "\">]>\n"
                         "<ui version=\"4.0\"><widget class=\"QLabel\" name=\"l\"><property "
                         "name=\"text\"><string>&x;</string></property></widget>\n"
                         "<resources>\n<include location=\"icons.qrc\"/>\n</resources></ui>\n");
    const auto* label = qobject_cast<QLabel*>(loaded.Form->View());
    ASSERT_NE(label, nullptr);
    // The word occurs both in the file's contents and in its name, so neither may show up in the
    // label.
    EXPECT_EQ(label->text().toStdString().find("secret"), std::string::npos);
    EXPECT_EQ(loaded.Notes,
              (std::vector<std::string>{"the resource file icons.qrc (" +
                                        (folder.Path() / "form.ui").string() +
                                        ", line 4) is not loaded: its images are left out"}));
}

TEST(DesignerForm, APropertyTheWidgetDoesNotHaveIsANoteWithItsLine) {
    const TFolder folder;
    const TLoaded loaded =
        Load(folder,
             UiForm(Placed("QLabel", "odd", 10, 10, 50, 20, "",
                           "   <property name=\"noSuchThing\"><number>3</number></property>\n")));
    EXPECT_NE(Joined(loaded.Notes)
                  .find("odd.noSuchThing (" + (folder.Path() / "form.ui").string() +
                        ", line 8): a QLabel has no property noSuchThing"),
              std::string::npos)
        << Joined(loaded.Notes);
}

// --- Files that are no form of this kind ----------------------------------------------------

struct TBadCase {
    const char* description;
    std::string Bytes;
    int Line; // 0: none to blame
    const char* Problem;
};

std::string Nested(int depth) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<widget class=\"QWidget\" name=\"w" + std::to_string(i) + "\">";
        close += "</widget>";
    }
    return "<ui version=\"4.0\">\n" + open + close + "\n</ui>\n";
}

// `count` labels in the form itself.
std::string ManyWidgets(int count) {
    std::string widgets;
    // The longest label line made here, the one for l2000, takes 38 bytes, so 40 for each is
    // enough for the text to grow without being moved.
    widgets.reserve(static_cast<std::size_t>(count) * 40);
    for (int i = 0; i < count; ++i) {
        widgets += "<widget class=\"QLabel\" name=\"l" + std::to_string(i) + "\"/>\n";
    }
    return UiForm(widgets);
}

const TBadCase BadCases[] = {
    {"plain text", "just some words\n", 1, "is not well-formed XML"},
    {"another XML document", "<html>\n<body/>\n</html>\n", 1,
     "is not a Qt Designer form: its root element is <html>, not <ui>"},
    {"a form without a widget", "<ui version=\"4.0\">\n <class>Form</class>\n</ui>\n", 0,
     "holds no widget"},
    {"an element left open",
     "<ui version=\"4.0\">\n <widget class=\"QWidget\" name=\"a\">\n</ui>\n", 3,
     "is not well-formed XML"},
    {"a width beyond the platform's range", UiForm("", 99999999, 100), 5,
     "the width 99999999 is beyond the 0..16777215 the platform accepts"},
    {"a position beyond the platform's range", UiForm(Placed("QLabel", "far", -5000000, 0, 10, 10)),
     7, "the x -5000000 is beyond the -1000000..1000000 the platform accepts"},
    {"a size that is no number",
     UiForm("", 100, 100).replace(UiForm("", 100, 100).find(">100<"), 5, ">1e9<"), 5,
     "<width> holds \"1e9\", not a whole number"},
    {"a huge font",
     UiForm(Placed(
         "QLabel", "big", 0, 0, 10, 10, "",
         "   <property name=\"font\"><font><pointsize>5000</pointsize></font></property>\n")),
     8, "a font of 5000 points is beyond the 1..1000"},
    {"widgets nested past the cap", Nested(600), 2, "nests elements more than 512 levels deep"},
    {"more widgets than any form", FramedLabels(99'950),
     100'104, // the form and its 100 frames count too
     "has more than 100000 widgets"},
    {"more widgets in one than Qt can paint", ManyWidgets(2'001), 2'006,
     "holds more than 2000 widgets in Form, more than Qt can paint"},
    {"an entity that names itself",
     "<!DOCTYPE ui [<!ENTITY a \"&a;\">]>\n<ui version=\"4.0\">&a;</ui>\n", 2,
     "is not well-formed XML"},
    {"entities that expand a billion times",
     "<!DOCTYPE ui [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
     "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
     "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
     "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
     "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
     "\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>\n"
     "<ui version=\"4.0\"><widget class=\"QLabel\" name=\"l\"><property "
     "name=\"text\"><string>&h;"
     "</string></property></widget></ui>\n",
     2, "is not well-formed XML"},
};

class DesignerBadInput : public ::testing::TestWithParam<TBadCase> {};

// A refused file must leave by one kind of exception that carries the file, the line and the
// problem separately, and whose whole message is a single line.
TEST_P(DesignerBadInput, IsOneSentenceNamingTheFileAndLine) {
    const TFolder folder;
    const std::string file = folder.Write("bad.ui", GetParam().Bytes);
    std::vector<std::string> notes;
    try {
        forms::LoadDesignerForm(ui::Application, file, GetParam().Bytes,
                                forms::TDesignerScaling::Fonts, notes);
        // Reached only when nothing was thrown; it fails the case and returns from the test at
        // once.
        FAIL() << "loaded";
    } catch (const forms::EFormFileError& problem) {
        EXPECT_EQ(problem.File(), file);
        EXPECT_EQ(problem.Line(), GetParam().Line) << problem.what();
        EXPECT_NE(problem.Problem().find(GetParam().Problem), std::string::npos) << problem.what();
        EXPECT_EQ(std::string(problem.what()).find('\n'), std::string::npos);
    }
    // A load that fails halfway must not leave a partly built form with the application.
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachKind, DesignerBadInput, ::testing::ValuesIn(BadCases),
                         testnames::ByDescription());

} // namespace
