/*
 * The settings caption's style and height and the divider's height are set inside followScale
 * callbacks rather than once, so each is recomputed from Scale whenever such a callback runs.
 */
#include "ui/widgets/setting_section.h"

#include <QPainter>

#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"

namespace tolvex {

SettingSection::SettingSection(QWidget* parent) : LeadingLabel(parent) {
    followScale(this, [this] {
        MyTextStyle::medium(colors::kCaption, Scale::u(type::kBody)).applyTo(this);
        setFixedHeight(Scale::px(100));
    });
}

SettingDivider::SettingDivider(QWidget* parent) : QWidget(parent) {
    followScale(this, [this] { setFixedHeight(Scale::px(2)); });
}

void SettingDivider::paintEvent(QPaintEvent*) {
    // The divider fills its whole rectangle, so its fixed height from the constructor is the
    // line's thickness.
    QPainter(this).fillRect(rect(), QColor::fromRgba(colors::kDivider));
}

}  // namespace tolvex
