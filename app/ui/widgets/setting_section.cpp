#include "ui/widgets/setting_section.h"

#include <QPainter>

#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/widgets/scaled_style.h"

namespace tolvex {

SettingSection::SettingSection(QWidget* parent) : LeadingLabel(parent) {
    followScale(this, [this] {
        MyTextStyle::medium(colors::kCaptionGrey, Scale::u(24)).applyTo(this);
        setFixedHeight(scaledPixels(100));
    });
}

SettingDivider::SettingDivider(QWidget* parent) : QWidget(parent) {
    followScale(this, [this] { setFixedHeight(scaledPixels(2)); });
}

void SettingDivider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(colors::kBlack5));
}

}  // namespace tolvex
