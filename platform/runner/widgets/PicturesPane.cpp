#include "platform/runner/widgets/PicturesPane.h"

#include "platform/pictures/FormPicture.h"
#include "platform/pictures/LayoutChecks.h"
#include "platform/system/MulDiv.h"
#include "platform/ui/Controls.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace GUITestRunner {

// A form's picture: holds it at full size (what pixmap() returns) and draws it either at
// that size or scaled down, smoothly and keeping its proportions, to the label's size.
// The scaled copy is kept until the size or the picture changes, so a resize scales the
// picture once and a repaint only copies it.
class TFormPictureLabel : public QLabel {
public:
    TFormPictureLabel(int smallest, std::function<void()> resized)
        : smallest_(smallest)
        , resized_(std::move(resized)) {
        setObjectName("FormPicture");
        SetFit(true);
    }

    void SetFit(bool fit) {
        fit_ = fit;
        // Fitted, the picture takes the room the pane has; at 100 % it asks for its size.
        setSizePolicy(fit ? QSizePolicy::Ignored : QSizePolicy::Fixed,
                      fit ? QSizePolicy::Ignored : QSizePolicy::Fixed);
        updateGeometry();
        update();
    }

    QRect Drawn() const {
        const QSize full = pixmap().size();
        const QRect room = contentsRect();
        if (full.isEmpty()) {
            return {};
        }
        if (!fit_ || (full.width() <= room.width() && full.height() <= room.height())) {
            return {room.topLeft(), full};
        }
        return {room.topLeft(),
                full.scaled(room.size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio)};
    }

    QSize sizeHint() const override { return pixmap().size(); }
    QSize minimumSizeHint() const override {
        return fit_ ? QSize(smallest_, smallest_) : pixmap().size();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ui::CallGuarded([this] {
            const QPixmap full = pixmap();
            const QRect drawn = Drawn();
            if (drawn.isEmpty()) {
                return;
            }
            QPainter painter(this);
            if (drawn.size() == full.size()) {
                painter.drawPixmap(drawn.topLeft(), full);
                return;
            }
            if (scaledFrom_ != full.cacheKey() || scaled_.size() != drawn.size()) {
                scaled_ =
                    full.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaledFrom_ = full.cacheKey();
            }
            painter.drawPixmap(drawn.topLeft(), scaled_);
        });
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        ui::CallGuarded([this] { resized_(); });
    }

private:
    int smallest_;
    std::function<void()> resized_;
    bool fit_ = true;
    QPixmap scaled_;
    qint64 scaledFrom_ = 0;
};

namespace {

// Past Qt's own reading limit, which a picture at 1737 ppi and more exceeds.
QImage Decoded(const std::string& png) {
    return png.empty() ? QImage() : pictures::DecodePng(png).Picture;
}

QString Size(int width, int height) {
    return QString("%1 × %2 px").arg(width).arg(height);
}

void MakeBold(QLabel& label) {
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
}

constexpr const char* Legend = "Overlay: blue, each control's bounds and name; green dashes, its "
                               "minimum size; red dots, its maximum size";

} // namespace

TPicturesPane::TPicturesPane(int pixelsPerInch, QWidget* parent)
    : QWidget(parent)
    , ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96) {
    setObjectName("PicturesPane");
    setAccessibleName("Pictures");
    setAccessibleDescription("The forms the current test showed, as they looked when it "
                             "closed them");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Scaled(4), Scaled(2), 0, 0);
    layout->setSpacing(Scaled(4));
    MakeHeader(*layout);
    line_ = new QLabel;
    line_->setObjectName("PicturesLine");
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(line_);

    QObject::connect(overlay_, &QCheckBox::toggled, this,
                     ui::Guarded([this](bool on) { ShowOverlay(on); }));
    QObject::connect(actual_, &QCheckBox::toggled, this,
                     ui::Guarded([this](bool on) { ShowActualSize(on); }));
    QObject::connect(tabs_, &QTabBar::currentChanged, this,
                     ui::Guarded([this](int tab) { ShowDensityAt(tab); }));
    MakeKeys();
    ShowLine("Select a test to see the forms it showed.");
}

void TPicturesPane::MakeHeader(QVBoxLayout& layout) {
    title_ = new QLabel;
    title_->setObjectName("PicturesTitle");
    title_->setTextFormat(Qt::PlainText);
    // A long path is cut, not allowed to widen the pane.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    actual_ = new QCheckBox("100 %");
    actual_->setObjectName("ActualSizeToggle");
    actual_->setToolTip("Each picture at its real pixel size, with scroll bars; off, scaled "
                        "down to fit the pane (Ctrl+0)");
    overlay_ = new QCheckBox("Overlay");
    overlay_->setObjectName("OverlayToggle");
    // The legend as the toggle's tooltip: a line of its own would cost the pictures a row.
    overlay_->setToolTip(Legend);
    zoom_ = new QLabel;
    zoom_->setObjectName("PicturesZoom");
    zoom_->setToolTip("The scale the picture on view is shown at, to fit the pane");
    zoom_->setForegroundRole(QPalette::PlaceholderText);
    // The path and the toggles on one line; below it the densities' tabs, the whole width
    // of the pane for them.
    auto* header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(zoom_);
    header->addWidget(actual_);
    header->addWidget(overlay_);
    layout.addLayout(header);
    tabs_ = new QTabBar;
    tabs_->setObjectName("PicturesDensities");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setVisible(false);
    layout.addWidget(tabs_);
}

void TPicturesPane::MakeKeys() {
    // Keys that work wherever the focus is in the window while the pane shows: Ctrl+0 for
    // 100 %, Alt+1 to Alt+9 for the densities' tabs.
    auto* actualKey = new QAction(this);
    actualKey->setShortcut(ActualSizeKey);
    actualKey->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(actualKey, &QAction::triggered, this, ui::Guarded([this] {
                         if (actual_->isEnabled()) {
                             actual_->toggle();
                         }
                     }));
    addAction(actualKey);
    for (int tab = 0; tab < DensityTabKeys; ++tab) {
        auto* key = new QAction(this);
        key->setShortcut(DensityTabModifier | static_cast<Qt::Key>(Qt::Key_1 + tab));
        key->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(key, &QAction::triggered, this, ui::Guarded([this, tab] {
                             if (tabs_->isVisible() && tab < tabs_->count()) {
                                 tabs_->setCurrentIndex(tab);
                             }
                         }));
        addAction(key);
    }
}

void TPicturesPane::MakeArea() {
    if (split_) {
        return;
    }
    scroll_ = new QScrollArea;
    scroll_->setObjectName("PicturesScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* below = new QWidget;
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->setSpacing(Scaled(2));
    noWarnings_ = new QLabel("No layout warnings.");
    noWarnings_->setObjectName("NoLayoutWarnings");
    warnings_ = new QTreeWidget;
    warnings_->setObjectName("LayoutWarnings");
    warnings_->setRootIsDecorated(false);
    warnings_->setHeaderLabels({"Form", "Control", "Density", "Problem", "Pixels"});
    warnings_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A test has a few warnings: every column but the pixels as wide as its texts, so
    // the pixels, the part that says how far off, get the rest of a narrow pane.
    for (const int column : {FormColumn, ControlColumn, DensityColumn, ProblemColumn}) {
        warnings_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    belowLayout->addWidget(noWarnings_);
    belowLayout->addWidget(warnings_, 1);
    // Small minimums, so that the pane never makes the window taller than a small screen:
    // a row of warnings, a strip of picture; the user drags the line between them.
    warnings_->setMinimumHeight(warnings_->header()->sizeHint().height() +
                                warnings_->fontMetrics().height() + Scaled(6) +
                                2 * warnings_->frameWidth());
    scroll_->setMinimumHeight(Scaled(48));

    // The pictures above their warnings; the user moves the line between them. The
    // pictures get the height a larger window adds.
    split_ = new QSplitter(Qt::Vertical);
    split_->setObjectName("PicturesSplit");
    split_->addWidget(scroll_);
    split_->addWidget(below);
    split_->setChildrenCollapsible(false);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setVisible(false); // until ShowTest shows pictures in it
    // Only a drag moves the line (setSizes does not): from then on it stays where put.
    QObject::connect(split_, &QSplitter::splitterMoved, this, [this] { warningsMoved_ = true; });
    static_cast<QVBoxLayout*>(layout())->addWidget(split_, 1);
    if (tabBefore_) {
        FollowInTabOrder(tabBefore_);
    }
}

// Makes the area if need be, so the list can be had before any picture was shown.
QTreeWidget* TPicturesPane::Warnings() {
    MakeArea();
    return warnings_;
}

// Converts a length given at 96 pixels per inch: 4 becomes 6 at 144.
int TPicturesPane::Scaled(int pixels) const {
    return sys::MulDiv(pixels, ppi_, 96);
}

void TPicturesPane::Clear() {
    shown_.clear();
    pages_.clear();
    showing_ = true;
    while (tabs_->count() > 0) {
        tabs_->removeTab(tabs_->count() - 1);
    }
    showing_ = false;
    tabs_->setVisible(false);
    if (!split_) {
        return; // nothing was shown yet
    }
    warnings_->clear();
    // Setting a widget deletes the one before, with every picture in it.
    auto* empty = new QWidget;
    scroll_->setWidget(empty);
}

void TPicturesPane::ShowLine(const QString& line) {
    Clear();
    title_->clear();
    zoom_->clear();
    overlay_->setEnabled(false);
    actual_->setEnabled(false);
    line_->setText(line);
    line_->setVisible(true);
    if (split_) {
        split_->setVisible(false);
    }
}

bool TPicturesPane::ShowTest(const TPictureSets& sets, const std::string& path, int ownDensity,
                             const std::function<QString(int density)>& outcome) {
    Clear();
    int densities = 0;
    for (const auto& [density, set] : sets) {
        densities +=
            std::any_of(set.begin(), set.end(), [&](const TestFramework::TPictureRecord& shot) {
                return shot.TestPath == path;
            });
    }
    if (densities == 0) {
        return false;
    }
    MakeArea();
    auto* content = new QWidget;
    content->setObjectName("PicturesContent");
    auto* pagesLayout = new QVBoxLayout(content);
    pagesLayout->setContentsMargins(Scaled(4), Scaled(4), Scaled(4), Scaled(4));
    pagesLayout->setSpacing(0);
    showing_ = true;
    for (const auto& [density, set] : sets) {
        QVBoxLayout* rows = nullptr;
        for (const TestFramework::TPictureRecord& shot : set) {
            if (shot.TestPath != path) {
                continue;
            }
            if (!rows) {
                rows = AddPage(*pagesLayout, density, ownDensity);
            }
            AddForm(*rows, shot, density, densities > 1 && density == ownDensity, outcome);
            AddWarnings(shot, density);
        }
        if (rows) {
            // At 100 % the forms stand at the top; fitted, they share the height.
            rows->addStretch(actual_->isChecked() ? 1 : 0);
        }
    }
    scroll_->setWidget(content);
    const int tab = TabToShow(ownDensity);
    tabs_->setCurrentIndex(tab);
    showing_ = false;
    ShowDensityAt(tab);
    ShowAround(path);
    return true;
}

QVBoxLayout* TPicturesPane::AddPage(QVBoxLayout& pagesLayout, int density, int ownDensity) {
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(Scaled(4));
    pagesLayout.addWidget(page, 1);
    pages_.push_back({density, page});
    // This screen's density marked as in the tree's header.
    const int index = tabs_->addTab(
        QString("%1 ppi%2").arg(density).arg(density == ownDensity ? QString(" •") : QString()));
    QString tip = density == ownDensity ? QString("This screen's density")
                                        : QString("The forms at %1 ppi").arg(density);
    if (index < DensityTabKeys) {
        tip += QString(" (Alt+%1)").arg(index + 1);
    }
    tabs_->setTabToolTip(index, tip);
    return rows;
}

void TPicturesPane::AddForm(QVBoxLayout& rows, const TestFramework::TPictureRecord& shot,
                            int density, bool ownMarked,
                            const std::function<QString(int density)>& outcome) {
    QString caption = QString("%1 at %2 ppi").arg(QString::fromStdString(shot.Form)).arg(density);
    if (ownMarked) {
        caption += " (this screen)";
    }
    TShown& shown = shown_.emplace_back();
    shown.Picture = Decoded(shot.Png);
    shown.Overlay = Decoded(shot.OverlayPng);
    auto* captionLabel = new QLabel;
    captionLabel->setTextFormat(Qt::PlainText);
    captionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (ownMarked) {
        MakeBold(*captionLabel); // as the tree's column of this density
    }
    rows.addWidget(captionLabel);
    if (shown.Picture.isNull()) {
        auto* none = new QLabel("No picture could be taken of this form.");
        none->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rows.addWidget(none);
    } else {
        caption += ", " + Size(shot.Width, shot.Height);
        shown.Label = new TFormPictureLabel(Scaled(32), [this] { UpdateZoom(); });
        shown.Label->SetFit(!actual_->isChecked());
        rows.addWidget(shown.Label, 1, Qt::Alignment());
    }
    captionLabel->setText(caption);
    // The test's lamp is not drawn here: its outcome is said with the caption.
    if (const QString word = outcome ? outcome(density) : QString(); !word.isEmpty()) {
        captionLabel->setAccessibleName(caption + ", " + word);
    }
}

void TPicturesPane::AddWarnings(const TestFramework::TPictureRecord& shot, int density) {
    for (const std::string& sentence : shot.Warnings) {
        auto* item = new QTreeWidgetItem(warnings_);
        if (const auto warning = pictures::ParseLayoutWarning(sentence)) {
            item->setText(FormColumn, QString::fromStdString(warning->Form));
            item->setText(ControlColumn, QString::fromStdString(warning->Control));
            item->setText(DensityColumn, QString("%1 ppi").arg(warning->Density));
            item->setText(ProblemColumn, pictures::ProblemName(warning->Problem));
            item->setText(PixelsColumn, QString::fromStdString(warning->Detail));
        } else {
            item->setText(FormColumn, QString::fromStdString(shot.Form));
            item->setText(DensityColumn, QString("%1 ppi").arg(density));
            item->setText(ProblemColumn, QString::fromStdString(sentence));
        }
        item->setToolTip(ProblemColumn, QString::fromStdString(sentence));
        item->setToolTip(PixelsColumn, QString::fromStdString(sentence));
    }
}

int TPicturesPane::TabToShow(int ownDensity) const {
    // The user's last choice, else the window's own, else the lowest.
    int tab = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].Density == ownDensity) {
            tab = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (chosen_ != 0 && pages_[i].Density == chosen_) {
            tab = static_cast<int>(i);
        }
    }
    return tab;
}

void TPicturesPane::ShowAround(const std::string& path) {
    tabs_->setVisible(pages_.size() > 1);
    // Bold from its first text on: empty, it would load a bold face at start-up.
    if (!title_->font().bold()) {
        MakeBold(*title_);
    }
    title_->setText(QString::fromStdString(path));
    title_->setToolTip(title_->text());
    overlay_->setEnabled(true);
    actual_->setEnabled(true);
    line_->setVisible(false);
    split_->setVisible(true);
    const bool warned = warnings_->topLevelItemCount() > 0;
    warnings_->setVisible(warned);
    noWarnings_->setVisible(!warned);
    FitWarnings();
    ShowOverlay(overlay_->isChecked());
    UpdateZoom();
}

void TPicturesPane::FitWarnings() {
    if (warningsMoved_) {
        return; // the user's own split holds
    }
    // As tall as the warnings are, up to four rows, or the one line that says there are
    // none; the pictures get the rest.
    const int rows = std::min(warnings_->topLevelItemCount(), 4);
    const int below = rows == 0 ? noWarnings_->sizeHint().height()
                                : warnings_->header()->sizeHint().height() +
                                      rows * std::max(1, warnings_->sizeHintForRow(0)) +
                                      2 * warnings_->frameWidth() + Scaled(4) +
                                      warnings_->style()->pixelMetric(QStyle::PM_ScrollBarExtent,
                                                                      nullptr, warnings_);
    const int total = std::max(split_->height(), Scaled(600));
    split_->setSizes({std::max(1, total - below), below});
}

void TPicturesPane::ShowDensityAt(int tab) {
    if (tab < 0 || tab >= static_cast<int>(pages_.size())) {
        return;
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i].Widget->setVisible(static_cast<int>(i) == tab);
    }
    if (!showing_) {
        chosen_ = pages_[static_cast<std::size_t>(tab)].Density;
        UpdateZoom();
    }
}

int TPicturesPane::ShownDensity() const {
    const int tab = tabs_->currentIndex();
    return tab >= 0 && tab < static_cast<int>(pages_.size())
               ? pages_[static_cast<std::size_t>(tab)].Density
               : 0;
}

void TPicturesPane::ShowOverlay(bool on) {
    for (TShown& shown : shown_) {
        if (shown.Label) {
            const QImage& image = on && !shown.Overlay.isNull() ? shown.Overlay : shown.Picture;
            shown.Label->setPixmap(QPixmap::fromImage(image));
        }
    }
}

void TPicturesPane::ShowActualSize(bool on) {
    for (TShown& shown : shown_) {
        if (shown.Label) {
            shown.Label->SetFit(!on);
        }
    }
    for (const TPage& page : pages_) {
        auto* rows = static_cast<QVBoxLayout*>(page.Widget->layout());
        rows->setStretch(rows->count() - 1, on ? 1 : 0);
    }
    UpdateZoom();
}

void TPicturesPane::UpdateZoom() {
    // The scale of the first picture on view: the forms of one density share a scale but
    // for rounding.
    QString text;
    for (const TShown& shown : shown_) {
        if (!shown.Label || !shown.Label->isVisibleTo(this) || shown.Picture.isNull()) {
            continue;
        }
        const QRect drawn = shown.Label->Drawn();
        if (!drawn.isEmpty() && drawn.width() < shown.Picture.width()) {
            const int percent = static_cast<int>(
                std::floor(100.0 * drawn.width() / std::max(1, shown.Picture.width())));
            text = QString("%1 %").arg(percent);
        }
        break;
    }
    if (zoom_->text() != text) {
        zoom_->setText(text);
    }
}

void TPicturesPane::FollowInTabOrder(QWidget* before) {
    tabBefore_ = before;
    QWidget::setTabOrder(before, overlay_);
    QWidget::setTabOrder(overlay_, actual_);
    QWidget::setTabOrder(actual_, tabs_);
    if (!split_) {
        return;
    }
    QWidget::setTabOrder(tabs_, scroll_);
    QWidget::setTabOrder(scroll_, warnings_);
}

// Forms without a picture are left out, so the result can be shorter than the list of forms. The
// labels live until the next Clear, which ShowTest and ShowLine both begin with.
std::vector<QLabel*> TPicturesPane::PictureLabels() const {
    std::vector<QLabel*> labels;
    for (const TShown& shown : shown_) {
        if (shown.Label) {
            labels.push_back(shown.Label);
        }
    }
    return labels;
}

QRect TPicturesPane::DrawnRect(const QLabel& label) {
    const auto* picture = dynamic_cast<const TFormPictureLabel*>(&label);
    return picture ? picture->Drawn() : QRect();
}

} // namespace GUITestRunner
