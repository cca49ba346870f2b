#pragma once

class QAbstractItemView;

namespace tolvex {

// Makes assistive technology see an item view with row buttons (RowButtons) as a list of its
// rows, each holding its button. Qt's own interface of an item view offers its cells and
// nothing placed over them, so a screen reader walking the window never met the buttons that
// Tab reaches. Called by each RowButtons for its view; the factory is installed once.
void describeRowButtonsToAssistiveTechnology(QAbstractItemView& view);

}  // namespace tolvex
