/*
 * Builds a page title bar as one horizontal row: a square back button painted from a tinted icon,
 * then a title label stretched over the remaining width. Pixel sizes, spacing and the title's
 * style are all set in callbacks handed to followScale. The back button forwards its clicks to
 * onBack, and the two event handlers refresh its accessible name from backName.
 */
#include "ui/widget/page_title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "assets/svg_image.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/tap_button.h"

namespace tolvex {
namespace page_title_bar_ {
namespace {

constexpr double kBarHeight = 110;
constexpr double kBackSize = 48;

// The tinted back icon, mirrored in right-to-left text.
class BackButton : public TapButton {
public:
    explicit BackButton(QWidget* parent) : TapButton(parent) {
        followScale(this, [this] { setFixedSize(Scale::px(kBackSize), Scale::px(kBackSize)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Translating by the width and then flipping x mirrors the drawing, so a point at x lands
        // at width minus x.
        if (layoutDirection() == Qt::RightToLeft) {
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        const QImage icon = tintedIcon(QStringLiteral(":/assets/images/ui/back.svg"), size(),
                                       devicePixelRatioF(), QColor::fromRgba(colors::kText));
        painter.drawImage(rect(), icon);
        // Undone before the ring, so the ring is drawn unmirrored in the widget's own coordinates.
        painter.resetTransform();
        paintFocusRing(painter, rect(), width() / 2.0);
    }
};

}  // namespace
}  // namespace page_title_bar_

PageTitleBar::PageTitleBar(std::function<void()> onBack, std::function<QString()> backName,
                           QWidget* parent)
    : QWidget(parent),
      _back(new page_title_bar_::BackButton(this)),
      _title(new LeadingLabel(this)),
      _backName(std::move(backName)) {
    _back->setObjectName(QStringLiteral("back"));
    _title->setObjectName(QStringLiteral("pageTitle"));
    // onBack is moved into the lambda, and the bar is the context object, so the connection goes
    // with the bar.
    connect(_back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(_back);
    // A stretch factor of 1 gives the title all the width the back button leaves.
    line->addWidget(_title, 1);
    followScale(this, [this, line] {
        setFixedHeight(Scale::px(page_title_bar_::kBarHeight));
        line->setSpacing(Scale::px(16));
        MyTextStyle::medium(colors::kText, Scale::u(type::kTitle)).applyTo(_title);
    });
}

void PageTitleBar::setTitle(const QString& title) {
    _title->setText(title);
}

bool PageTitleBar::event(QEvent* event) {
    if (event->type() == QEvent::Polish) {
        _back->setAccessibleName(_backName());
    }
    return QWidget::event(event);
}

void PageTitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        _back->setAccessibleName(_backName());
    }
    QWidget::changeEvent(event);
}

}  // namespace tolvex
