#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "common/event_bus.h"
#include "ui/widget/tap_button.h"

class QPropertyAnimation;

namespace tolvex {

// One entry of the sidebar.
struct SideBarItem {
    // Icons under ":/assets/images/ui/", drawn as masks: the highlight shows `iconSelected` in
    // white, the entry's row `iconUnselected` in grey.
    QString iconSelected;
    QString iconUnselected;
    QString text;
    // A dot on the row's icon.
    bool hasBadge = false;
};

// One row of the sidebar: the entry's icon and, while the sidebar is expanded, its label.
class SideBarRow : public TapButton {
    Q_OBJECT

public:
    SideBarRow(const SideBarItem& item, QWidget* parent);

    void setItem(const SideBarItem& item);
    bool hasBadge() const { return _item.hasBadge; }
    void setLabelShown(bool shown);
    bool labelShown() const { return _labelShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SideBarItem _item;
    bool _labelShown = false;
};

// The box over the selected entry: its selected icon and, while expanded, its label, in white.
// Clicks go through it to the row below.
class SideBarHighlight : public QWidget {
    Q_OBJECT

public:
    explicit SideBarHighlight(QWidget* parent);

    // `row` is the entry's row beneath, whose focus ring the box shows in its place.
    void setEntry(const SideBarItem& item, bool labelShown, const SideBarRow* row);
    const SideBarItem& item() const { return _item; }
    bool labelShown() const { return _labelShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SideBarItem _item;
    bool _labelShown = false;
    const SideBarRow* _row = nullptr;
};

// The main window's collapsible sidebar over the left edge of the content (the right edge in
// right-to-left languages): the logo, one row per entry with a highlight that slides to the
// selected one, and a button that expands the panel to show the labels. It starts collapsed and
// collapses again when an entry is tapped, when the content beside it is tapped (MenuClose on
// the app's event bus) and when its button is pressed again. The panel's width and the
// highlight move in 200 ms, linearly.
//
// It draws and forwards: a tap tells its user the entry's index, and its user hands it new
// entries and the selected index after every change (setItems).
class SideBarAnimated : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int panelWidth READ width WRITE setPanelWidth)

public:
    static constexpr int kCollapsedWidth = 85;
    static constexpr int kExpandedWidth = 260;
    static constexpr int kItemHeight = 48;
    // Between two rows; the gap before the last row is a thin divider.
    static constexpr int kItemGap = 8;
    static constexpr std::chrono::milliseconds kAnimation{200};

    using OnTap = std::function<void(int index)>;

    // Refuses an empty list of entries with std::invalid_argument ("Side bar Items Can't be
    // empty"). The selected entry is the whole part of `selectedIndex`.
    SideBarAnimated(std::vector<SideBarItem> items, double selectedIndex, OnTap onTap,
                    QWidget* parent);

    // The same number of entries with new texts and badges, and the selection, which the
    // highlight slides to.
    void setItems(std::vector<SideBarItem> items, double selectedIndex);

    // The expand button's names for assistive technology, by what a press does: `expand` while
    // the panel is collapsed, `collapse` while it is expanded.
    void setToggleNames(const QString& expand, const QString& collapse);

    bool minimized() const { return _minimized; }
    // Shows the labels: not minimised, in a window wide enough for the collapsed panel.
    bool expanded() const;
    double selectedIndex() const { return _selectedIndex; }

    // A tap on entry `index`: collapses the panel, then tells the sidebar's user.
    void moveToNewIndex(int index);
    // Back to the narrow panel of icons, as a tap beside it does.
    void collapse() { setMinimized(true); }

    SideBarRow* row(int index) const { return _rows.at(static_cast<std::size_t>(index)); }
    SideBarHighlight* highlight() const { return _highlight; }
    QAbstractButton* expandButton() const { return _expand; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildRows();
    void setMinimized(bool minimized);
    // Sets the width and keeps the panel on its edge of the parent, as high as the parent.
    void setPanelWidth(int width);
    void placeChildren();
    // Where the highlight stands for the selected index.
    QPoint highlightPosition() const;
    void slideHighlight();
    void refreshLook();
    QRect rowRect(int index) const;

    std::vector<SideBarItem> _items;
    double _selectedIndex;
    OnTap _onTap;
    bool _minimized = true;
    std::vector<SideBarRow*> _rows;
    QWidget* _logo;
    SideBarHighlight* _highlight;
    QAbstractButton* _expand;
    QPropertyAnimation* _widthAnimation;
    QPropertyAnimation* _highlightAnimation;
    EventBus::Subscription _menuClose;
};

}  // namespace tolvex
