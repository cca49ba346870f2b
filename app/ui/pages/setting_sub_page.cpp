/*
 * Gives the settings tab's pages an opaque ground and a shared frame. giveOpaqueGround paints the
 * page's window colour with kSurface. SettingSubPage stacks the back title bar over a column whose
 * side margins follow the scale, and addScrollingList appends a scroll area that takes all
 * remaining height.
 */
#include "ui/pages/setting_sub_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/scroll_area_focus.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {

void giveOpaqueGround(QWidget* page) {
    // Without auto-fill, the palette's window colour would not be painted and the page below would
    // show through.
    page->setAutoFillBackground(true);
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(colors::kSurface));
    page->setPalette(ground);
}

SettingSubPage::SettingSubPage(const QString& objectName, QWidget* parent)
    : Page(parent), _bar(backTitleBar(this)), _column(new QVBoxLayout(this)) {
    setObjectName(objectName);
    giveOpaqueGround(this);
    _column->addWidget(_bar);
}

void SettingSubPage::applyScale() {
    // Beside the page's content, within the tab.
    const int margin = Scale::px(metrics::kPageMargin);
    _column->setContentsMargins(margin, 0, margin, 0);
}

QVBoxLayout* SettingSubPage::addScrollingList() {
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    followKeyboardFocus(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Stretch 1 gives the list all height left below the bar.
    _column->addWidget(scroll, 1);
    return rows;
}

}  // namespace tolvex
