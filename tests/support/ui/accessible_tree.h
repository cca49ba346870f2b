#pragma once

#include <QString>

#include <gtest/gtest.h>

class QAccessibleInterface;
class QWidget;

namespace tolvex::test {

// Whether a screen reader walking the tree of `widget`'s window meets `widget`: from its
// interface up through parent() to the window's, each interface is its parent's child at the
// index the parent gives it. Qt answers queryAccessibleInterface for any widget, also one that
// no walk down the tree reaches (a widget over an item view's viewport, whose interface offers
// only its cells); what an assistive technology reads over AT-SPI is the walk.
::testing::AssertionResult inAccessibleTree(QWidget* widget);

// A failure message's account of an interface: its role and name.
QString describeAccessible(const QAccessibleInterface* spoken);

}  // namespace tolvex::test
