// The views' header measures a section in the font the section is drawn in, where Qt's own
// measures it in bold; otherwise it is the header a tree view makes for itself.

#include "platform/runner/widgets/PlainHeader.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStandardItemModel>
#include <QTreeView>

using GUITestRunner::TPlainHeader;

namespace {

constexpr int PlainColumn = 0;
constexpr int BoldColumn = 1;
const QString HeaderCaption = "Exception raised at the place";

// Two columns with the same caption; the second drawn in bold, as the model says.
class PlainHeader : public ::testing::Test {
protected:
    PlainHeader()
        : model_(0, 2) {
        model_.setHorizontalHeaderLabels({HeaderCaption, HeaderCaption});
        QFont bold = plain_.font();
        bold.setBold(true);
        model_.setHeaderData(BoldColumn, Qt::Horizontal, bold, Qt::FontRole);
        plain_.setHeader(new TPlainHeader(&plain_));
        plain_.setModel(&model_);
        qt_.setModel(&model_);
    }

    int Width(const QTreeView& view, int column) const {
        return view.header()->sectionSizeHint(column);
    }

    QStandardItemModel model_;
    QTreeView plain_;
    QTreeView qt_;
};

TEST_F(PlainHeader, IsSetUpAsATreeViewsOwnHeader) {
    const QHeaderView& ours = *plain_.header();
    const QHeaderView& own = *qt_.header();
    EXPECT_EQ(ours.orientation(), own.orientation());
    EXPECT_EQ(ours.defaultAlignment(), own.defaultAlignment()) << "labels at the left";
    EXPECT_EQ(ours.sectionsMovable(), own.sectionsMovable());
    EXPECT_EQ(ours.stretchLastSection(), own.stretchLastSection());
    EXPECT_EQ(ours.highlightSections(), own.highlightSections());
}

// The same room around the text as Qt's header leaves, around the text as it is drawn.
TEST_F(PlainHeader, MeasuresASectionInTheFontItIsDrawnIn) {
    QFont bold = plain_.header()->font();
    bold.setBold(true);
    const int plainText = QFontMetrics(plain_.header()->font()).size(0, HeaderCaption).width();
    const int boldText = QFontMetrics(bold).size(0, HeaderCaption).width();
    ASSERT_GT(boldText, plainText) << "this font's bold is no wider: nothing to tell apart";

    EXPECT_EQ(Width(plain_, PlainColumn) - plainText, Width(qt_, PlainColumn) - boldText);
    EXPECT_EQ(Width(plain_, BoldColumn), Width(qt_, BoldColumn)) << "bold where drawn bold";
}

// A highlighted section is drawn in bold, so there Qt's measure is the right one.
TEST_F(PlainHeader, MeasuresInBoldWhereSectionsAreHighlighted) {
    plain_.header()->setHighlightSections(true);
    EXPECT_EQ(Width(plain_, PlainColumn), Width(qt_, PlainColumn));
}

} // namespace
