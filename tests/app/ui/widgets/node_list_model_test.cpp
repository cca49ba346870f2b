#include "ui/widgets/node_list_model.h"

#include <memory>
#include <tuple>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/ui/test_nodes.h"

namespace tolvex {
namespace node_list_model_test_ {
namespace {

using test::sharedNode;

// A line that reported dataChanged: its section (-1 for the headers) and the rows from first
// to last.
using Report = std::tuple<int, int, int>;

// A model over a list of four countries, checked by Qt's model tester all along, that records
// what it reports.
class NodeListModelTest : public ::testing::Test {
protected:
    NodeListModelTest() {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             EXPECT_EQ(first.parent(), last.parent());
                             const QModelIndex parent = first.parent();
                             reports.emplace_back(parent.isValid() ? parent.row() : -1, first.row(),
                                                  last.row());
                         });
    }

    void show(qint64 userLevel = 0) {
        sections = VpnNodeSection::group(nodes, userLevel, QStringLiteral("en"));
        refresh(userLevel);
    }
    void refresh(qint64 userLevel = 0) {
        model.refresh(sections, selected, userLevel,
                      {.autoSelect = QStringLiteral("Auto Select"), .locked = QStringLiteral("Locked")});
    }

    QModelIndex header(int section) const { return model.index(section, 0); }
    QModelIndex row(int section, int row) const { return model.index(row, 0, header(section)); }
    QVariant at(const QModelIndex& index, NodeListModel::Role role) const {
        return model.data(index, role);
    }

    std::vector<SharedNode> nodes = {
        sharedNode({-1, QStringLiteral("auto"), 10000, 0, QStringLiteral("Auto")}),
        sharedNode({1, QStringLiteral("us"), 120, 0, QStringLiteral("New York"),
                    QStringLiteral("Streaming")}),
        sharedNode({2, QStringLiteral("US"), 80, 3, QStringLiteral("Los Angeles")}),
        sharedNode({3, QStringLiteral("de"), 50, 0, std::nullopt}),
    };
    SharedNode selected = nodes[1];
    std::vector<VpnNodeSection> sections;
    NodeListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    std::vector<Report> reports;
};

TEST_F(NodeListModelTest, SectionsAreHeadersWithTheirRowsAsChildren) {
    show();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowCount(header(0)), 1);
    EXPECT_EQ(model.rowCount(header(1)), 2);
    EXPECT_EQ(model.rowCount(header(2)), 1);
    EXPECT_EQ(model.rowCount(row(1, 0)), 0);

    // The Auto Select node heads a section of that name and shows no bars, as its row.
    EXPECT_EQ(at(header(0), NodeListModel::TitleRole).toString(), QStringLiteral("Auto Select"));
    EXPECT_FALSE(at(header(0), NodeListModel::LatencyRole).isValid());
    EXPECT_FALSE(at(header(0), NodeListModel::ExpandableRole).toBool());
    EXPECT_EQ(at(row(0, 0), NodeListModel::TitleRole).toString(), QStringLiteral("Auto Select"));
    EXPECT_FALSE(at(row(0, 0), NodeListModel::LatencyRole).isValid());

    // The level-3 node may not lead for a free account; it is a locked row.
    EXPECT_EQ(at(header(1), NodeListModel::TitleRole).toString(), QStringLiteral("United States"));
    EXPECT_EQ(at(header(1), NodeListModel::LatencyRole).toLongLong(), 120);
    EXPECT_EQ(at(header(1), NodeListModel::DescriptionRole).toString(),
              QStringLiteral("Streaming"));
    EXPECT_TRUE(at(header(1), NodeListModel::ExpandableRole).toBool());
    EXPECT_FALSE(at(header(1), NodeListModel::ExpandedRole).toBool());
    EXPECT_FALSE(at(header(1), NodeListModel::LockedRole).toBool());
    EXPECT_EQ(at(row(1, 1), NodeListModel::TitleRole).toString(), QStringLiteral("Los Angeles"));
    EXPECT_TRUE(at(row(1, 1), NodeListModel::LockedRole).toBool());
    EXPECT_EQ(at(row(1, 1), NodeListModel::LatencyRole).toLongLong(), 80);
    // The lock is a picture alone on screen: a screen reader hears what it means.
    EXPECT_EQ(model.data(row(1, 1), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Locked"));
    EXPECT_EQ(model.data(header(1), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Streaming"));
    // A node without a name shows an empty one.
    EXPECT_EQ(at(row(2, 0), NodeListModel::TitleRole).toString(), QString());

    EXPECT_EQ(model.nodeAt(header(1)), nodes[1]);
    EXPECT_EQ(model.nodeAt(row(1, 1)), nodes[2]);
    EXPECT_EQ(model.sectionRow(row(2, 0)), 2);
}

TEST_F(NodeListModelTest, TheHeaderFollowsTheSelectedAreaByExactTextAndTheRowItsId) {
    selected = nodes[2];  // area "US"; its section's header is of area "us"
    show();
    EXPECT_FALSE(at(header(1), NodeListModel::SelectedRole).toBool());
    EXPECT_FALSE(at(row(1, 0), NodeListModel::SelectedRole).toBool());
    EXPECT_TRUE(at(row(1, 1), NodeListModel::SelectedRole).toBool());

    selected = nodes[1];
    refresh();
    EXPECT_TRUE(at(header(1), NodeListModel::SelectedRole).toBool());
    EXPECT_TRUE(at(row(1, 0), NodeListModel::SelectedRole).toBool());
    EXPECT_FALSE(at(row(1, 1), NodeListModel::SelectedRole).toBool());
    EXPECT_EQ(reports, (std::vector<Report>{{1, 0, 1}, {-1, 1, 1}}));
}

TEST_F(NodeListModelTest, OnlyTheLinesThatLookDifferentReportAChange) {
    show();
    ASSERT_EQ(resets.count(), 1);

    refresh();
    EXPECT_TRUE(reports.empty());

    // A latency pass: the rows it touched, in runs; the headers keep the latency the
    // sections were built with.
    nodes[1]->pingValue = 95;
    nodes[2]->pingValue = 60;
    nodes[3]->pingValue = 70;
    refresh();
    EXPECT_EQ(reports, (std::vector<Report>{{1, 0, 1}, {2, 0, 0}}));
    EXPECT_EQ(at(row(1, 0), NodeListModel::LatencyRole).toLongLong(), 95);
    EXPECT_EQ(at(header(1), NodeListModel::LatencyRole).toLongLong(), 120);

    // The account's level lifts the lock of the one level-3 row.
    reports.clear();
    refresh(2);
    EXPECT_EQ(reports, (std::vector<Report>{{1, 1, 1}}));
    EXPECT_FALSE(at(row(1, 1), NodeListModel::LockedRole).toBool());
    EXPECT_EQ(model.data(row(1, 1), Qt::AccessibleDescriptionRole).toString(), QString());

    // A section shown: its header.
    reports.clear();
    sections[1].expand = true;
    refresh(2);
    EXPECT_EQ(reports, (std::vector<Report>{{-1, 1, 1}}));
    EXPECT_TRUE(at(header(1), NodeListModel::ExpandedRole).toBool());
    EXPECT_EQ(resets.count(), 1);

    // A new node list is new lines: one reset, every section collapsed.
    std::vector<SharedNode> fresh;
    for (const SharedNode& node : nodes) {
        fresh.push_back(std::make_shared<VpnNode>(*node));
    }
    nodes = fresh;
    selected = nodes[1];
    reports.clear();
    show(2);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(at(header(1), NodeListModel::ExpandedRole).toBool());
    EXPECT_EQ(model.nodeAt(row(1, 0)), fresh[1]);
}

TEST_F(NodeListModelTest, OnlyASectionOfSeveralNodesHasAnExpandIcon) {
    show();
    const QRect line(0, 0, 400, NodeSectionHeader::kHeight);
    EXPECT_EQ(model.headerAt(header(2)).expandIcon(), QString());
    EXPECT_TRUE(model.headerAt(header(2)).expandArea(line, Qt::LeftToRight).isEmpty());
    EXPECT_EQ(model.headerAt(header(1)).expandIcon(), NodeSectionHeader::kCollapsedIcon);
    sections[1].expand = true;
    refresh();
    EXPECT_EQ(model.headerAt(header(1)).expandIcon(), NodeSectionHeader::kExpandedIcon);

    // The icon's column lies at the end of the line, before the signal bars, in either
    // writing direction.
    const QRect leftToRight = model.headerAt(header(1)).expandArea(line, Qt::LeftToRight);
    const QRect rightToLeft = model.headerAt(header(1)).expandArea(line, Qt::RightToLeft);
    EXPECT_EQ(leftToRight.height(), line.height());
    EXPECT_GT(leftToRight.left(), line.center().x());
    EXPECT_LT(rightToLeft.right(), line.center().x());
    EXPECT_EQ(leftToRight.width(), rightToLeft.width());
}

}  // namespace
}  // namespace node_list_model_test_
}  // namespace tolvex
