#include "platform/runner/widgets/PicturesPane.h"

#include "platform/pictures/LayoutChecks.h"
#include "platform/system/MulDiv.h"
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace GUITestRunner {

namespace {

QImage Decoded(const std::string& png) {
    return png.empty() ? QImage()
                       : QImage::fromData(QByteArray::fromRawData(
                                              png.data(), static_cast<qsizetype>(png.size())),
                                          "PNG");
}

QString Size(int width, int height) {
    return QString("%1 × %2 px").arg(width).arg(height);
}

void MakeBold(QLabel& label) {
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
}

} // namespace

TPicturesPane::TPicturesPane(int pixelsPerInch, QWidget* parent)
    : QWidget(parent)
    , ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96) {
    setObjectName("PicturesPane");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Scaled(4), Scaled(2), 0, 0);
    layout->setSpacing(Scaled(4));

    title_ = new QLabel;
    title_->setObjectName("PicturesTitle");
    title_->setTextFormat(Qt::PlainText);
    overlay_ = new QCheckBox("Overlay");
    overlay_->setObjectName("OverlayToggle");
    overlay_->setToolTip("Each control's bounds and name, its minimum size and its maximum size");
    auto* header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(overlay_);
    layout->addLayout(header);

    legend_ = new QLabel("Blue: bounds, green dashes: minimum size, red dots: maximum size");
    legend_->setObjectName("OverlayLegend");
    legend_->setWordWrap(true);
    legend_->setVisible(false);
    layout->addWidget(legend_);

    line_ = new QLabel;
    line_->setObjectName("PicturesLine");
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(line_);

    QObject::connect(overlay_, &QCheckBox::toggled, this,
                     ui::Guarded([this](bool on) { ShowOverlay(on); }));
    ShowLine("Select a test to see the forms it showed.");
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

    // The pictures above their warnings; the user moves the line between them.
    split_ = new QSplitter(Qt::Vertical);
    split_->setObjectName("PicturesSplit");
    split_->addWidget(scroll_);
    split_->addWidget(below);
    split_->setChildrenCollapsible(false);
    split_->setStretchFactor(0, 4);
    split_->setStretchFactor(1, 1);
    split_->setSizes({Scaled(400), Scaled(80)});
    split_->setVisible(false); // until ShowTest shows pictures in it
    static_cast<QVBoxLayout*>(layout())->addWidget(split_, 1);
    if (tabBefore_) {
        FollowInTabOrder(tabBefore_);
    }
}

QTreeWidget* TPicturesPane::Warnings() {
    MakeArea();
    return warnings_;
}

int TPicturesPane::Scaled(int pixels) const {
    return sys::MulDiv(pixels, ppi_, 96);
}

void TPicturesPane::Clear() {
    shown_.clear();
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
    overlay_->setEnabled(false);
    line_->setText(line);
    line_->setVisible(true);
    if (split_) {
        split_->setVisible(false);
    }
}

bool TPicturesPane::ShowTest(const TPictureSets& sets, const std::string& path, int ownDensity) {
    Clear();
    int densities = 0;
    for (const auto& [density, set] : sets) {
        densities += std::any_of(set.begin(), set.end(), [&](const report::TFormPicture& shot) {
            return shot.TestPath == path;
        });
    }
    if (densities == 0) {
        return false;
    }
    MakeArea();
    auto* content = new QWidget;
    content->setObjectName("PicturesContent");
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(Scaled(4), Scaled(4), Scaled(4), Scaled(4));
    columns->setSpacing(Scaled(16));
    for (const auto& [density, set] : sets) {
        QWidget* column = nullptr;
        QVBoxLayout* rows = nullptr;
        for (const report::TFormPicture& shot : set) {
            if (shot.TestPath != path) {
                continue;
            }
            if (!column) {
                column = new QWidget;
                rows = new QVBoxLayout(column);
                rows->setContentsMargins(0, 0, 0, 0);
                rows->setSpacing(Scaled(4));
                columns->addWidget(column, 0, Qt::AlignTop);
            }
            QString caption =
                QString("%1 at %2 ppi").arg(QString::fromStdString(shot.Form)).arg(density);
            if (densities > 1 && density == ownDensity) {
                caption += " (this screen)";
            }
            auto* label = new QLabel;
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            TShown& shown = shown_.emplace_back();
            shown.Picture = Decoded(shot.Png);
            shown.Overlay = Decoded(shot.OverlayPng);
            if (shown.Picture.isNull()) {
                label->setText("No picture could be taken of this form.");
            } else {
                caption += ", " + Size(shot.Width, shot.Height);
                shown.Label = label;
                label->setObjectName("FormPicture");
                // Its real pixel size: never scaled to fit.
                label->setFixedSize(shown.Picture.size());
            }
            auto* captionLabel = new QLabel(caption);
            captionLabel->setTextFormat(Qt::PlainText);
            if (densities > 1 && density == ownDensity) {
                MakeBold(*captionLabel); // as the tree's column of this density
            }
            rows->addWidget(captionLabel);
            rows->addWidget(label);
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
        if (rows) {
            rows->addStretch(1);
        }
    }
    columns->addStretch(1);
    scroll_->setWidget(content);
    // Bold from its first text on: empty, it would load a bold face at start-up.
    if (!title_->font().bold()) {
        MakeBold(*title_);
    }
    title_->setText(QString::fromStdString(path));
    overlay_->setEnabled(true);
    line_->setVisible(false);
    split_->setVisible(true);
    const bool warned = warnings_->topLevelItemCount() > 0;
    warnings_->setVisible(warned);
    noWarnings_->setVisible(!warned);
    ShowOverlay(overlay_->isChecked());
    return true;
}

void TPicturesPane::ShowOverlay(bool on) {
    legend_->setVisible(on);
    for (TShown& shown : shown_) {
        if (shown.Label) {
            const QImage& image = on && !shown.Overlay.isNull() ? shown.Overlay : shown.Picture;
            shown.Label->setPixmap(QPixmap::fromImage(image));
        }
    }
}

void TPicturesPane::FollowInTabOrder(QWidget* before) {
    tabBefore_ = before;
    QWidget::setTabOrder(before, overlay_);
    if (!split_) {
        return;
    }
    QWidget::setTabOrder(overlay_, scroll_);
    QWidget::setTabOrder(scroll_, warnings_);
}

std::vector<QLabel*> TPicturesPane::PictureLabels() const {
    std::vector<QLabel*> labels;
    for (const TShown& shown : shown_) {
        if (shown.Label) {
            labels.push_back(shown.Label);
        }
    }
    return labels;
}

} // namespace GUITestRunner
