#pragma once

#include <functional>
#include <vector>

#include <QString>

class QWidget;

namespace tolvex {

// One tab of the main window: a page that the sidebar switches to in the tab view.
struct TabPage {
    // One of CommonController::pageKeys().
    QString key;
    // Builds the page under `parent` the first time it is shown, handing it the controllers it
    // shows from the registry (which throws, naming a missing one).
    std::function<QWidget*(QWidget* parent)> build;
    // A page kept alive holds its state, and a tab its open sub-page, while another page is
    // shown; one that is not is dropped when it is left and built afresh at the next visit.
    bool keptAlive = true;
};

// The pages in the order of CommonController::pageKeys(), which is the tab view's order; throws
// std::logic_error when its lines and the controller's pages differ.
const std::vector<TabPage>& tabPages();

}  // namespace tolvex
