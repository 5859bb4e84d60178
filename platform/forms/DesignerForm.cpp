#include "platform/forms/DesignerForm.h"

#include "platform/forms/DesignerModule.h"
#include "platform/forms/DesignerScan.h"
#include "platform/forms/FormFile.h"
#include "platform/pictures/FormPicture.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace forms {

namespace {

// Qt's "no limit" is its largest size; the platform's is 0.
int Limit(int size) {
    return size >= QWIDGETSIZE_MAX ? 0 : size;
}

void NoteImages(const TDesignerScan& scan, const QDir& folder, const std::string& file,
                std::vector<std::string>& notes) {
    std::set<std::string> told;
    for (const TDesignerScan::TPlace& image : scan.Images) {
        if (image.Text.empty() || !told.insert(image.Text).second) {
            continue;
        }
        const std::string where = " (" + file + ", line " + std::to_string(image.Line) + ")";
        if (image.Text.starts_with(':')) {
            notes.push_back("the image " + image.Text + where +
                            " is in a Qt resource, which the program does not load: left out");
        } else if (!QFileInfo(folder, QString::fromStdString(image.Text)).isFile()) {
            notes.push_back("the image " + image.Text + where +
                            " is not found beside the form: left out");
        }
    }
}

// A property the widget does not have is kept by Qt as a value nothing reads: told, since a
// size or font the user meant did not take.
void NoteUnknownProperties(const TDesignerScan& scan, QWidget& top, const std::string& file,
                           std::vector<std::string>& notes) {
    // By name once: a search of the tree per property made a large form quadratic.
    std::map<std::string, QWidget*> named;
    for (QWidget* widget : top.findChildren<QWidget*>()) {
        named.emplace(widget->objectName().toStdString(), widget);
    }
    named[top.objectName().toStdString()] = &top;
    for (const TDesignerScan::TProperty& property : scan.Properties) {
        const auto found = named.find(property.Widget);
        QWidget* widget = found == named.end() ? nullptr : found->second;
        // A label's buddy is the loader's own, no property of the widget.
        if (!widget || property.Name == "buddy") {
            continue;
        }
        if (widget->metaObject()->indexOfProperty(property.Name.c_str()) < 0) {
            notes.push_back(property.Widget + "." + property.Name + " (" + file + ", line " +
                            std::to_string(property.Line) + "): a " +
                            widget->metaObject()->className() + " has no property " +
                            property.Name + ": left out");
        }
    }
}

// Qt's scaling lays a form out as at 96 and scales the pixels: fonts given in points are
// measured as at 96 pixels per inch, whatever the run's font density.
void FontsAt96(QWidget& top) {
    const auto atNinetySix = [](QFont font) {
        if (font.pointSizeF() > 0) {
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(font.pointSizeF() * 96 / 72))));
        }
        return font;
    };
    top.setFont(atNinetySix(top.font()));
    for (QWidget* widget : top.findChildren<QWidget*>()) {
        if (widget->testAttribute(Qt::WA_SetFont)) {
            widget->setFont(atNinetySix(widget->font()));
        }
    }
}

} // namespace

TDesignerForm::TDesignerForm(ui::TComponent* owner, std::unique_ptr<QWidget> widget)
    : TForm(owner)
    , widget_(std::move(widget)) {
    SetName(widget_->objectName().toStdString());
    SetCaption(widget_->windowTitle().toStdString());
    ownFont_ = widget_->testAttribute(Qt::WA_SetFont);
    font_ = widget_->font();
    // Laid out before the window exists: a window's limits changed later are a request to
    // the window system (which the offscreen one answers with a warning).
    if (QLayout* layout = widget_->layout()) {
        layout->activate();
    }
    TakeGeometry(*widget_);
}

TDesignerForm::~TDesignerForm() = default;

void TDesignerForm::TakeGeometry(const QWidget& widget) {
    // Constraints first: bounds are kept within them.
    ui::TSizeConstraints& limits = Constraints();
    limits.SetMinWidth(Limit(widget.minimumWidth()));
    limits.SetMinHeight(Limit(widget.minimumHeight()));
    limits.SetMaxWidth(Limit(widget.maximumWidth()));
    limits.SetMaxHeight(Limit(widget.maximumHeight()));
    SetBounds(Left(), Top(), widget.width(), widget.height());
}

QWidget* TDesignerForm::CreateWidget(QWidget*) {
    QWidget* widget = widget_.release();
    widget->setParent(nullptr, widget->windowFlags() | Qt::Window);
    return widget;
}

void TDesignerForm::WidgetCreated() {
    // The platform gave the window the form's font (none set): the file's comes back.
    if (ownFont_) {
        View()->setFont(font_);
    }
}

void TDesignerFormQt::WidgetCreated() {
    TDesignerForm::WidgetCreated();
    // Pictured as Qt's scaling would show it: every pixel of the layout at density / 96.
    const int density = ui::Screen ? ui::Screen->PixelsPerInch() : 96;
    View()->setProperty(pictures::PictureRatioProperty, density / 96.0);
}

void TDesignerForm::ShowSettled() {
    Show();
    if (QLayout* layout = View()->layout()) {
        layout->activate();
    }
    if (ui::Application) {
        ui::Application->ProcessMessages();
    }
    TakeGeometry(*View());
}

std::unique_ptr<TDesignerForm> LoadDesignerForm(ui::TComponent* owner, const std::string& file,
                                                std::string_view bytes, TDesignerScaling scaling,
                                                std::vector<std::string>& notes) {
    const TDesignerScan scan = ScanDesignerForm(bytes, file);
    const QDir folder = QFileInfo(QString::fromStdString(file)).absoluteDir();
    const TDesignerLoader* loader = nullptr;
    try {
        loader = &DesignerLoader();
    } catch (const sys::Exception& missing) {
        throw EFormFileError(file, 0, missing.what());
    }
    std::string reason;
    std::unique_ptr<QWidget> widget(
        loader->Load(bytes, scan, folder.absolutePath().toStdString(), notes, reason));
    if (!widget) {
        throw EFormFileError(file, 0,
                             "Qt's loader made no form of it" +
                                 (reason.empty() ? std::string() : ": " + reason));
    }
    for (const TDesignerScan::TPlace& include : scan.ResourceFiles) {
        notes.push_back("the resource file " + include.Text + " (" + file + ", line " +
                        std::to_string(include.Line) + ") is not loaded: its images are left out");
    }
    NoteImages(scan, folder, file, notes);
    NoteUnknownProperties(scan, *widget, file, notes);
    if (scaling == TDesignerScaling::Qt) {
        FontsAt96(*widget);
        return std::make_unique<TDesignerFormQt>(owner, std::move(widget));
    }
    return std::make_unique<TDesignerForm>(owner, std::move(widget));
}

} // namespace forms
