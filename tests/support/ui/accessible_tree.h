#pragma once

#include <QAccessible>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace tolvex::test {

// Whether a screen reader walking the tree of `widget`'s window meets `widget`: from its
// interface up through parent() to the window's, each interface is its parent's child at the
// index the parent gives it. Qt answers queryAccessibleInterface for any widget, also one that
// no walk down the tree reaches (a widget over an item view's viewport, whose interface offers
// only its cells); what an assistive technology reads over AT-SPI is the walk.
::testing::AssertionResult inAccessibleTree(QWidget* widget);

// What a screen reader says of the layer that holds `window`'s focus, as when a dialog opens
// and takes it: the nearest dialog or alert around the focus widget in the window's tree is of
// `role` and named `name`.
::testing::AssertionResult announcedAs(const QWidget& window, QAccessible::Role role,
                                       const QString& name);

// A failure message's account of an interface: its role and name.
QString describeAccessible(const QAccessibleInterface* spoken);

}  // namespace tolvex::test
