/*
 * Builds the parts that the login tab's pages share. formColumn gives a page a vertical layout
 * holding an optional title bar over a frameless scroll area. The scroll area's body centres a
 * holder widget between stretches, and formColumn returns the holder's layout with the logo
 * already in it. field, mainButton and TextLink make the styled controls that pages add to that
 * column. TextLink reports a height for each width, so a long sentence wraps inside the column
 * instead of being cut.
 */
#include "ui/widgets/login_form.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/pages/page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/hint_fitting_field.h"
#include "ui/widget/image_view.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/scroll_area_focus.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace login_form_ {
namespace {

constexpr int kLogoSize = 96;

// The scroll area takes stretch 1, so it fills the height under the title bar. widgetResizable
// makes the body follow the viewport's width, and with horizontal scrolling off only vertical
// overflow scrolls.
QVBoxLayout* scrollingColumn(QWidget* page, QVBoxLayout* pageLayout) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    followKeyboardFocus(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    // Neither the body nor the viewport fills its background, so the page's own background shows
    // through the scroll area.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);

    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(16, 24, 16, 24);
    // As wide as its widest line asks, and never narrower than the column.
    auto* holder = new QWidget(body);
    holder->setMinimumWidth(login_form::kColumnWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Equal stretches on both sides centre the holder. With stretch 0 it keeps its size hint,
    // which is never below kColumnWidth.
    centring->addStretch(1);
    centring->addWidget(holder, 0, Qt::AlignVCenter);
    centring->addStretch(1);
    return column;
}

QWidget* logo(QWidget* parent) {
    auto* image = new ImageView(QStringLiteral(":/assets/images/img_logo@2x.png"),
                                QSize(kLogoSize, kLogoSize), parent);
    image->setObjectName(QStringLiteral("logo"));
    return image;
}

}  // namespace
}  // namespace login_form_

namespace login_form {

PageTitleBar* titleBar(Page* page) {
    PageTitleBar* bar = backTitleBar(page);
    bar->setContentsMargins(12, 0, 12, 0);
    return bar;
}

QVBoxLayout* formColumn(Page* page, PageTitleBar* titleBar) {
    // The layout is installed on the page itself, with no margins or spacing, so the title bar and
    // the scroll area reach the page's edges.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (titleBar != nullptr) {
        layout->addWidget(titleBar);
    }
    QVBoxLayout* column = login_form_::scrollingColumn(page, layout);
    // The logo is centred, then 16 px are left before the lines the caller adds.
    column->addWidget(login_form_::logo(page), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    return column;
}

QLineEdit* field(const QString& objectName, bool obscured, QWidget* parent) {
    auto* input = new HintFittingField(parent);
    input->setObjectName(objectName);
    input->setFixedHeight(metrics::kFormControlHeight);
    if (obscured) {
        input->setEchoMode(QLineEdit::Password);
    }
    // Font and text colour come from the shared text style and the placeholder colour from the
    // palette. The style sheet draws the fill, the rounded corners and 12 px of side padding, with
    // no border.
    MyTextStyle::regular(colors::kText, type::kFixedControl).applyTo(input);
    QPalette palette = input->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::kPlaceholder));
    input->setPalette(palette);
    input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none;"
                                        " border-radius: %2px; padding: 0 12px; }")
                             .arg(colors::css(colors::kFieldFill))
                             .arg(metrics::kCornerRadius));
    return input;
}

ButtonSize mainButtonSize() {
    return {.height = metrics::kFormControlHeight, .textSize = type::kFixedLabel, .fixed = true};
}

QAbstractButton* mainButton(const QString& objectName, QWidget* parent) {
    // The button is made without text; its label is set by the caller.
    auto* button = new FilledButton(QString(), looks::accent(mainButtonSize()), parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace login_form

TextLink::TextLink(const QString& objectName, QWidget* parent) : TapButton(parent) {
    setObjectName(objectName);
    // This is the role TapButtonAccessible reports, so the control is announced as a link.
    setAccessibleRole(QAccessible::Link);
    QFont underlined = MyTextStyle::regular(colors::kTextMuted, type::kFixedBody).font();
    underlined.setUnderline(true);
    setFont(underlined);
    // A sentence longer than the column wraps onto a second line rather than losing its ends.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize TextLink::sizeHint() const {
    const QFontMetrics metrics(font());
    // Width is the single-line advance plus padding: text 200 px wide gives 204 by font height
    // plus 8.
    return {metrics.horizontalAdvance(text()) + kPadding.width(),
            metrics.height() + kPadding.height()};
}

QSize TextLink::minimumSizeHint() const {
    // Zero width lets a layout narrow the link below its text; heightForWidth then supplies the
    // taller wrapped height.
    return {0, QFontMetrics(font()).height() + kPadding.height()};
}

bool TextLink::hasHeightForWidth() const {
    return true;
}

int TextLink::heightForWidth(int width) const {
    // At or above the single-line width no wrapping happens, so the plain hint's height is used.
    if (width >= sizeHint().width()) {
        return sizeHint().height();
    }
    // Wrapping uses the width less padding, kept at least 1 so a very narrow width still yields a
    // rectangle. The unbounded height lets boundingRect measure every wrapped line; 150 px wide
    // with 200 px of text gives two lines' height plus 8.
    const QRect room(0, 0, std::max(1, width - kPadding.width()), QWIDGETSIZE_MAX);
    return QFontMetrics(font()).boundingRect(room, kTextFlags, text()).height() + kPadding.height();
}

void TextLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    // The text colour switches to kText while the link is held down.
    painter.setPen(QColor::fromRgba(isDown() ? colors::kText : colors::kTextSecondary));
    painter.drawText(rect(), kTextFlags, text());
    paintFocusRing(painter, rect(), 4);
}

}  // namespace tolvex
