#include "ui/widgets/node_list_item.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/ui/test_nodes.h"
#include "ui/style/colors.h"

namespace tolvex {
namespace node_list_item_test_ {
namespace {

constexpr int kLineWidth = 400;

// What one line paints on its own, read back by pixel: what the model reports says nothing
// about what a person sees.
class NodeLinePaint : public ::testing::Test {
protected:
    template <typename Line>
    QImage paint(const Line& line, int height) {
        QImage image(kLineWidth, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        line.paint(painter, image.rect(), Qt::LeftToRight, _pictures);
        return image;
    }

    // Whether the leading half (flag, title, lock; the bars and the radio mark are at the
    // end) holds a pixel plainly green.
    static bool greenInLeadingHalf(const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width() / 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) {
                    return true;
                }
            }
        }
        return false;
    }

    // A Japanese section (its flag has no green) whose one node is of level 3, with no
    // measured latency, so that no green signal bar is drawn.
    VpnNodeSection section() const {
        VpnNodeSection japan;
        japan.header = _node;
        japan.nodes = {_node};
        japan.name = QStringLiteral("Japan");
        japan.bestPing = 0;
        return japan;
    }

    SharedNode _node =
        test::sharedNode({13, QStringLiteral("jp"), 0, 3, QStringLiteral("Osaka VIP")});
    NodePictures _pictures;
};

TEST_F(NodeLinePaint, TheSelectedSectionsTitleIsGreenAndALevelThreeOneIsLockedBelowLevelTwo) {
    const VpnNodeSection japan = section();
    EXPECT_TRUE(greenInLeadingHalf(
        paint(NodeSectionHeader(japan, true, 2), NodeSectionHeader::kHeight)));
    EXPECT_FALSE(greenInLeadingHalf(
        paint(NodeSectionHeader(japan, false, 2), NodeSectionHeader::kHeight)));

    // Only the lock tells the two accounts' headers apart.
    const QImage free = paint(NodeSectionHeader(japan, false, 1), NodeSectionHeader::kHeight);
    const QImage premium = paint(NodeSectionHeader(japan, false, 2), NodeSectionHeader::kHeight);
    EXPECT_NE(free, premium) << "no lock drawn for a free account";
    _node->level = 0;
    EXPECT_EQ(paint(NodeSectionHeader(japan, false, 1), NodeSectionHeader::kHeight), premium);
}

TEST_F(NodeLinePaint, TheSelectedRowsRadioMarkIsGreenAndItsTitleIsNot) {
    struct Case {
        bool selected;
        QRgb radio;
    };
    for (const Case& c : {Case{true, colors::kSelected}, Case{false, colors::kInactive}}) {
        SCOPED_TRACE(c.selected);
        const QImage row = paint(NodeListItem(*_node, c.selected, 2, QStringLiteral("Auto Select")),
                                 NodeListItem::kHeight);
        // The dot in the middle of the mark, which ends 16 before the line does.
        const QPoint dot(kLineWidth - 1 - 16 - RadioIndicator::kSize / 2, NodeListItem::kHeight / 2);
        EXPECT_EQ(row.pixel(dot), c.radio);
        EXPECT_FALSE(greenInLeadingHalf(row));
    }
}

}  // namespace
}  // namespace node_list_item_test_
}  // namespace tolvex
