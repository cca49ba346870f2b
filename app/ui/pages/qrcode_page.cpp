/*
 * Builds the QR-code login page and keeps it in step with a QrCodeController of its own. The
 * constructor removes any registered controller, registers a new one, connects its changed signal
 * to refresh(), lays out the title bar, the code square and the hint, and asks for a first code
 * while telling the controller the page is not visible. The show and hide events then pass the
 * page's visibility on to the controller. refresh() uses the controller's url and needsRefresh()
 * to choose which of the code, shade, spinner and Refresh button are shown. The destructor
 * unregisters the controller only while it is still the registered one.
 */
#include "ui/pages/qrcode_page.h"

#include <memory>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "controller/qrcode_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/spinner.h"
#include "ui/widgets/login_form.h"
#include "ui/widgets/page_parts.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace qrcode_page_ {
namespace {

// The square's side, in design units of the screen scaler.
constexpr double kSquareUnits = 500;
// These three are passed on as they are, not through Scale::px as kSquareUnits is.
constexpr int kSpinnerSize = 40;
constexpr int kRefreshHeight = 40;
constexpr int kRefreshWidth = 120;

// The cover of a code that cannot be scanned (yet).
class Shade : public QWidget {
public:
    explicit Shade(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("qrShade")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(colors::kQrShade));
    }
};

// Translations go into a rich-text label, so a "<" or "&" in them must be escaped or it would be
// read as markup.
QString html(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace
}  // namespace qrcode_page_

QrcodePage::QrcodePage(std::chrono::milliseconds pollPeriod, QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("qrcodePage"));
    // A page of an earlier opening may still be on its way out; its controller goes first.
    ServiceRegistry::instance().remove<QrCodeController>();
    // _controller is a QPointer, so it turns null if the registry's controller is destroyed; that
    // is why every later use checks it first.
    _controller = ServiceRegistry::instance().put(std::make_unique<QrCodeController>(pollPeriod));
    connect(_controller, &QrCodeController::changed, this, &QrcodePage::refresh);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    _titleBar = login_form::titleBar(this);
    page->addWidget(_titleBar);
    page->addStretch(1);
    page->addWidget(buildSquare(), 0, Qt::AlignHCenter);
    page->addSpacing(20);
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("qrHint"));
    _hint->setTextFormat(Qt::RichText);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    MyTextStyle::regular(colors::kText, type::kFixedControl).applyTo(_hint);
    page->addWidget(_hint);
    page->addStretch(2);

    // Polled only once the page is on screen.
    _controller->setPageVisible(false);
    // Asks for the first code right away, so it can be loading before the page is shown.
    _controller->getData();
}

QrcodePage::~QrcodePage() {
    // Only its own: a later opening may have put another.
    if (_controller && ServiceRegistry::instance().find<QrCodeController>() == _controller) {
        ServiceRegistry::instance().remove<QrCodeController>();
    }
}

QWidget* QrcodePage::buildSquare() {
    _square = new QWidget(this);
    _square->setObjectName(QStringLiteral("qrSquare"));
    // The code and the shade share cell (0, 0); the shade is the later-created sibling, so it lies
    // on top and covers the code.
    auto* stack = new QGridLayout(_square);
    stack->setContentsMargins(0, 0, 0, 0);
    _code = new QrCodeView(_square);
    _code->setObjectName(QStringLiteral("qrCode"));
    stack->addWidget(_code, 0, 0);
    _shade = new qrcode_page_::Shade(_square);
    stack->addWidget(_shade, 0, 0);
    auto* centre = new QVBoxLayout(_shade);
    _spinner = new Spinner(colors::kOnFill, qrcode_page_::kSpinnerSize, _shade);
    _spinner->setObjectName(QStringLiteral("qrSpinner"));
    centre->addWidget(_spinner, 0, Qt::AlignCenter);
    _refresh = new FilledButton(QString(),
                                looks::accent({.height = qrcode_page_::kRefreshHeight,
                                               .textSize = type::kFixedControl,
                                               .minimumWidth = qrcode_page_::kRefreshWidth,
                                               .pill = true,
                                               .fixed = true}),
                                _shade);
    _refresh->setObjectName(QStringLiteral("qrRefresh"));
    // Pressing Refresh asks the controller for a new code; refresh() runs again when the
    // controller reports changed.
    connect(_refresh, &QAbstractButton::clicked, this, [this] {
        if (_controller) {
            _controller->getData();
        }
    });
    centre->addWidget(_refresh, 0, Qt::AlignCenter);
    return _square;
}

void QrcodePage::refresh() {
    if (!_controller) {
        return;
    }
    const QString& url = _controller->url();
    // An empty url means no answer yet; kErrorUrl marks a failed request.
    const bool loading = url.isEmpty();
    const bool failed = url == QrCodeController::kErrorUrl;
    // No code of the word "error" under the shade; an expired code stays visible beneath it.
    const QString shown = failed ? QString() : url;
    // Encoded again only when it changes; every check's answer notifies.
    if (shown != _code->text()) {
        _code->setCode(shown, QrErrorCorrection::medium);
    }
    // Traced: url empty gives shade and spinner with no button; a real url with needsRefresh()
    // true keeps the code under the shade and shows Refresh without the spinner; kErrorUrl with
    // needsRefresh() false shows no code and no shade.
    _shade->setVisible(loading || _controller->needsRefresh());
    _spinner->setVisible(loading);
    _refresh->setVisible(!loading && _controller->needsRefresh());
}

void QrcodePage::retranslate() {
    const S texts = pageTexts();
    _titleBar->setTitle(texts.scanToLogIn());
    _code->setAccessibleName(texts.qrCodeForSigningIn());
    _refresh->setText(texts.refresh());
    // The new text can change the button's width, so the layout must ask for its size hint again.
    _refresh->updateGeometry();
    const QString green = colors::css(colors::kAccent);
    // The app's name sits inside an accent-coloured span between the two escaped halves of the
    // sentence.
    _hint->setText(qrcode_page_::html(texts.open()) +
                   QStringLiteral(" <span style=\"color:%1\">").arg(green) +
                   qrcode_page_::html(texts.tolvexApp()) + QStringLiteral("</span> ") +
                   qrcode_page_::html(texts.scanQrCodeToLogIn()));
}

void QrcodePage::applyScale() {
    // Both sides get the same scaled size; the grid stretches the code and the shade to fill it.
    const int side = Scale::px(qrcode_page_::kSquareUnits);
    _square->setFixedSize(side, side);
}

void QrcodePage::showEvent(QShowEvent* event) {
    // The base handler runs first; the controller is then told the page is on screen.
    QWidget::showEvent(event);
    if (_controller) {
        _controller->setPageVisible(true);
    }
}

void QrcodePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (_controller) {
        _controller->setPageVisible(false);
    }
}

}  // namespace tolvex
