#include "ui/widget/row_buttons.h"

#include <QAccessible>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/ui/accessible_tree.h"
#include "ui/widget/tap_button.h"

namespace tolvex {
namespace row_buttons_test_ {
namespace {

// Assistive technology that is on asks for an item view's interface as soon as the view tells it
// of a change, which it does while its page is built, before the rows have buttons; Qt keeps the
// interface it made then, its own, which offers the cells alone. Here the question comes before
// the buttons, as it did in the app: the list still reads as its rows, each row holding its
// button, and the second row, which has none, holding nothing.
TEST(RowButtonsTest, AListAskedForBeforeItHadButtonsReadsAsItsRowsHoldingThem) {
    QWidget window;
    auto* view = new QListView(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(view);
    QStringListModel sites({QStringLiteral("a.example"), QStringLiteral("b.example")});
    view->setModel(&sites);
    ASSERT_NE(QAccessible::queryAccessibleInterface(view), nullptr);

    auto* buttons = new RowButtons(
        view, {.objectName = QStringLiteral("remove"),
               .has = [](const QModelIndex& row) { return row.row() == 0; },
               .describe =
                   [](TapButton& button, const QModelIndex& row) {
                       button.setAccessibleName(QStringLiteral("Remove ") + row.data().toString());
                   },
               .press = [](const QModelIndex&) {},
               .ringRadius = [] { return 4.0; }});
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* second = list->child(1);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("a.example"));
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("b.example"));
    ASSERT_EQ(first->childCount(), 1);
    EXPECT_EQ(first->child(0)->text(QAccessible::Name), QStringLiteral("Remove a.example"));
    EXPECT_EQ(second->childCount(), 0);
    EXPECT_TRUE(test::inAccessibleTree(buttons->button(0)));
}

}  // namespace
}  // namespace row_buttons_test_
}  // namespace tolvex
