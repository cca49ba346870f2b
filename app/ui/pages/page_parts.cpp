/*
 * Gathers the helpers the pages share: lookups of the user controller and the language texts,
 * labels, dividers and button looks sized through the screen scaler, a confirm-then-act alert, and
 * two widgets that keep themselves current. ElidedLabel recuts its full text on each resize or
 * font change. PageTitleBar re-sizes on each scale change through followScale and redraws its back
 * arrow when the layout direction flips.
 */
#include "ui/pages/page_parts.h"

#include <stdexcept>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "assets/svg_image.h"
#include "common/navigation_root.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/dialog/alert.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"

namespace tolvex {
namespace {

constexpr double kTitleBarHeight = 80;
constexpr double kBackIconSize = 32;
constexpr double kTitleSize = 28;
constexpr double kTitleBarPadding = 24;
constexpr double kButtonRadius = 8;

}  // namespace

// Throws std::logic_error when the registry holds no user controller, so a caller never gets a
// null reference.
UserController& pageUserController() {
    auto* user = ServiceRegistry::instance().find<UserController>();
    if (user == nullptr) {
        throw std::logic_error("the account pages need the user controller in the registry");
    }
    return *user;
}

S pageTexts() {
    return S::of(NavigationRoot::context());
}

// Gives an opaque white ground: the Window colour is set, and auto-fill makes the widget paint it.
void usePageGround(QWidget* page) {
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(colors::kWhite));
    page->setPalette(ground);
    page->setAutoFillBackground(true);
}

QString labelledValue(const QWidget* where, const QString& label, const QString& value) {
    const QString separator = QStringLiteral(": ");
    if (where->layoutDirection() != Qt::RightToLeft) {
        return label + separator + value;
    }
    // The mark makes the line start right-to-left, and the isolate pair lets the value take its
    // direction from its own first strong character: label Plan and value Pro give RLM, Plan: ,
    // FSI, Pro, PDI.
    constexpr QChar kRightToLeftMark(0x200F);
    constexpr QChar kFirstStrongIsolate(0x2068);
    constexpr QChar kPopDirectionalIsolate(0x2069);
    return kRightToLeftMark + label + separator + kFirstStrongIsolate + value +
           kPopDirectionalIsolate;
}

QWidget* lineWidget(const QString& objectName, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    QPalette colour = line->palette();
    colour.setColor(QPalette::Window, QColor::fromRgba(colors::kBlack12));
    line->setPalette(colour);
    line->setAutoFillBackground(true);
    return line;
}

QLabel* plainLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Plain text, so any markup in text from the backend is shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

FilledButton::Look pageButtonLook(QRgb fill, QRgb text, double height, double textSize) {
    return {.fill = fill,
            .text = MyTextStyle::medium(text, Scale::u(textSize)),
            .cornerRadius = Scale::u(kButtonRadius),
            .height = int(Scale::u(height))};
}

FilledButton::Look greenButtonLook(double height, double textSize) {
    return pageButtonLook(colors::kActionGreen, colors::kWhite, height, textSize);
}

// The window, not from, is the context of the answer, so onOk still runs when from is destroyed
// while the alert is open, and never runs on Cancel.
void confirmThen(QWidget* from, const AlertText& text, std::function<void()> onOk) {
    QCoro::connect(Alert::ask(from, text), from->window(), [onOk = std::move(onOk)](bool ok) {
        if (ok) {
            onOk();
        }
    });
}

AlertText okCancelAlert(const QString& title, const QString& message) {
    const S texts = pageTexts();
    return {
        .title = title, .message = message, .okLabel = texts.ok(), .cancelLabel = texts.cancel()};
}

// apply runs once straight away and then on every scale change, until page is destroyed.
void followScale(QWidget* page, std::function<void()> apply) {
    apply();
    QObject::connect(&Scale::instance(), &Scale::changed, page, std::move(apply));
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // An Ignored horizontal policy lets the layout set the width regardless of the text, so the
    // label can be narrower than its full text and elide it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Always cut from the full text, never from the shown one, so a label that widens gets its
    // text back.
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
}

PageTitleBar::PageTitleBar(QWidget* parent)
    : QWidget(parent),
      _back(new QToolButton(this)),
      _title(plainLabel(QStringLiteral("pageTitle"), this)) {
    setObjectName(QStringLiteral("pageTitleBar"));
    _back->setObjectName(QStringLiteral("pageBack"));
    _back->setAutoRaise(true);
    _back->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->addWidget(_back);
    row->addWidget(_title, 1);
    connect(_back, &QAbstractButton::clicked, this, &PageTitleBar::backRequested);
    followScale(this, [this] { applyScale(); });
}

void PageTitleBar::setTitle(const QString& title) {
    _title->setText(title);
}

void PageTitleBar::applyScale() {
    const int padding = int(Scale::u(kTitleBarPadding));
    layout()->setContentsMargins(padding, 0, padding, 0);
    setFixedHeight(int(Scale::u(kTitleBarHeight)));
    MyTextStyle::medium(colors::kBlack, Scale::u(kTitleSize)).applyTo(_title);
    drawBackArrow();
}

void PageTitleBar::drawBackArrow() {
    const int side = int(Scale::u(kBackIconSize));
    QImage arrow = tintedIcon(QStringLiteral(":/assets/images/ui/back.svg"), QSize(side, side),
                              devicePixelRatioF(), QColor::fromRgba(colors::kBlack));
    // The drawing points for left-to-right text.
    if (layoutDirection() == Qt::RightToLeft) {
        arrow = arrow.mirrored(true, false);
    }
    _back->setIcon(QIcon(QPixmap::fromImage(arrow)));
    _back->setIconSize(QSize(side, side));
}

void PageTitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        // A direction flip redraws only the arrow; a scale change redraws it through applyScale().
        drawBackArrow();
    }
    QWidget::changeEvent(event);
}

}  // namespace tolvex
