#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

class QEvent;

namespace tolvex {

// The base of every screen that a tab navigator or the window shows.
//
// A page never looks for its navigator (no walk up its parents, no cast of its parent): it
// asks, with backRequested() to leave and openRequested() for another route of its tab, and the
// navigator that built it acts on its stack (TabNavigator::follow). A route's arguments reach
// the page's constructor through its factory.
//
// The base keeps a page current; a page overrides retranslate(), applyScale() and refresh(),
// and handles no change event of its own. The base calls retranslate() at each language change
// and applyScale() at each change of the screen scaler's factor, each followed by refresh(), as
// what a page shows of its controllers is worded in the language and sized by the scaler too.
// A page connects its controllers' changed() to refresh() when what it shows sets a control
// back at once (a switch the controller may refuse, the sidebar's page, a card list), and to
// scheduleRefresh() when one step of a controller notifies several times and only its end is
// worth drawing (the home page's node list). None of the three runs from the base's
// constructor, where the page is not built yet: the base runs the first pass (retranslate(),
// applyScale(), refresh(), in this order) once, when Qt polishes the page: on the first turn of
// the loop after the page is built, or before that when it is shown. A page's constructor calls
// none of them, and the three call none of each other.
class Page : public QWidget {
    Q_OBJECT

public:
    explicit Page(QWidget* parent = nullptr);

signals:
    void backRequested();
    // `route` is a name of the tab's route table; `arguments` go to that route's factory.
    void openRequested(const QString& route, const QVariantMap& arguments);

protected:
    // The texts of the interface language; pageTexts() (ui/widgets/page_parts.h) has them.
    virtual void retranslate() {}
    // The sizes and fonts that follow the screen scaler.
    virtual void applyScale() {}
    // What the page shows of its controllers.
    virtual void refresh() {}

    // Runs refresh() on the next turn of the loop, once for every request made before it runs:
    // a controller notifies from inside its step, and one step may notify several times (a new
    // node list does so thrice), so a page draws the state the step ends in, once.
    void scheduleRefresh();

    void changeEvent(QEvent* event) final;
    bool event(QEvent* event) override;

private:
    void flushRefresh();

    bool _refreshQueued = false;
    bool _firstPassDone = false;
};

}  // namespace tolvex
