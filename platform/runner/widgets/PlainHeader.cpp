/*
 * Measures each header section by asking, in order, for the model's size hint and then for its
 * font, text and icon, which the style turns into a size. With no model, or when sections are
 * highlighted, the base class measures instead.
 */
#include "platform/runner/widgets/PlainHeader.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>

namespace GUITestRunner {

// As a tree view sets up the header it makes itself.
TPlainHeader::TPlainHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// What QHeaderView measures, in the section's own font instead of its bold form.
QSize TPlainHeader::sectionSizeFromContents(int logicalIndex) const {
    const QAbstractItemModel* source = model();
    if (!source || highlightSections()) {
        return QHeaderView::sectionSizeFromContents(logicalIndex); // bold is drawn there
    }
    // Polishing can still change the widget's font, so it must come before fontMetrics() is read
    // below.
    ensurePolished();
    const QVariant hint = source->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid()) {
        return hint.toSize();
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    const QVariant font = source->headerData(logicalIndex, orientation(), Qt::FontRole);
    option.fontMetrics =
        font.canConvert<QFont>() ? QFontMetrics(font.value<QFont>()) : fontMetrics();
    option.text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = source->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    // A model may give its decoration as a pixmap; with neither kind the icon stays null.
    if (option.icon.isNull()) {
        option.icon = decoration.value<QPixmap>();
    }
    // Once the indicator is shown, room for it is counted in whichever section is measured, not
    // just the sorted one.
    if (isSortIndicatorShown()) {
        option.sortIndicator = QStyleOptionHeader::SortDown;
    }
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

} // namespace GUITestRunner
