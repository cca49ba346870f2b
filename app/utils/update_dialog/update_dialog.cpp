/*
 * Builds the update prompt and keeps it on the root navigator. UpdateWidget stacks the header
 * picture, a panel with the title, the text and the confirm button, and, unless the update is
 * forced, a stem and a close mark; its paintEvent fills the shape behind the panel.
 * UpdateDialog::showUpdate makes a shared holder and opens it. open() places a fresh UpdateWidget
 * in a modal overlay that neither a tap beside it nor a pop closes, and records that overlay in
 * _dialog until close() or the overlay's closed signal clears it.
 */
#include "utils/update_dialog/update_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "ui/nav/root_navigator.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"

namespace tolvex {
namespace update_dialog_ {
namespace {

// The dialog's fixed look, in logical pixels.
constexpr int kWidth = 250;
constexpr int kPanelPadding = 16;
constexpr int kContentGap = 10;
constexpr double kLineWidth = 1.5;
constexpr int kLineHeight = 50;
constexpr int kCloseSize = 30;

// Plain text format keeps any markup in the backend's text literal, and word wrap keeps long text
// inside the fixed width.
QLabel* plainLabel(const QString& text, const MyTextStyle& style, const QString& name,
                   QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    style.applyTo(label);
    return label;
}

// The thin white line between the panel and the close mark.
class Stem : public QWidget {
public:
    explicit Stem(QWidget* parent) : QWidget(parent) { setFixedSize(2, kLineHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The line is centred in the 2-pixel widget: (2 - 1.5) / 2 puts it from x 0.25 to 1.75.
        painter.fillRect(QRectF((width() - kLineWidth) / 2, 0, kLineWidth, height()),
                         QColor::fromRgba(colors::kOnFill));
    }
};

}  // namespace
}  // namespace update_dialog_

UpdateWidget::UpdateWidget(const UpdatePromptRequest& request, const QString& closeName,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _onConfirm(request.onConfirm), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("updateDialog"));
    // The dialog's name for assistive technology (ModalOverlay).
    setWindowTitle(request.title);
    setFixedWidth(update_dialog_::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header is sized to the same kWidth as the dialog, so the picture and the panel line up
    // edge to edge.
    auto* header = ImageView::fittingWidth(request.headerImage, update_dialog_::kWidth, this);
    header->setObjectName(QStringLiteral("updateHeader"));
    column->addWidget(header);
    // Kept because paintEvent reads the panel's geometry to know where to fill.
    _panel = buildPanel(request);
    column->addWidget(_panel);
    // A forced update gets no close mark, so the confirm button is the widget's only control and
    // onClose is never called from here.
    if (!request.forced) {
        column->addWidget(new update_dialog_::Stem(this), 0, Qt::AlignHCenter);
        column->addWidget(buildCloseMark(closeName), 0, Qt::AlignHCenter);
    }
}

QWidget* UpdateWidget::buildPanel(const UpdatePromptRequest& request) {
    auto* panel = new QWidget(this);
    auto* lines = new QVBoxLayout(panel);
    lines->setContentsMargins(update_dialog_::kPanelPadding, update_dialog_::kPanelPadding,
                              update_dialog_::kPanelPadding, update_dialog_::kPanelPadding);
    lines->setSpacing(0);
    lines->addWidget(update_dialog_::plainLabel(
        request.title, MyTextStyle::regular(colors::kText, type::kFixedBody),
        QStringLiteral("updateTitle"), panel));
    lines->addSpacing(update_dialog_::kContentGap);
    lines->addWidget(update_dialog_::plainLabel(
        request.content, MyTextStyle::regular(colors::kUpdateText, type::kFixedSmall),
        QStringLiteral("updateContent"), panel));
    lines->addSpacing(update_dialog_::kContentGap);
    auto* confirm = new FilledButton(request.confirmText, looks::update(), panel);
    confirm->setObjectName(QStringLiteral("updateConfirm"));
    // An empty std::function would throw if called, so a request without a confirm action makes
    // the button do nothing.
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        if (_onConfirm) {
            _onConfirm();
        }
    });
    lines->addWidget(confirm);
    return panel;
}

QWidget* UpdateWidget::buildCloseMark(const QString& name) {
    auto* close =
        new ImageButton(QStringLiteral(":/assets/images/update_ic_close.png"),
                        QSize(update_dialog_::kCloseSize, update_dialog_::kCloseSize), this);
    close->setObjectName(QStringLiteral("updateClose"));
    close->setAccessibleName(name);
    connect(close, &QAbstractButton::clicked, this, [this] { _onClose(); });
    return close;
}

// The panel is white with its lower corners rounded; the header picture sits on its square
// upper edge.
void UpdateWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel is a direct child, so its geometry is already in this widget's coordinates.
    const QRectF panel = _panel->geometry();
    QPainterPath shape;
    // Winding fill joins the two shapes instead of cutting out their overlap.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(panel, metrics::kCornerRadius, metrics::kCornerRadius);
    // Covers the top half with a plain rectangle, squaring the upper corners: for a panel 200
    // high, the top 100 pixels are square and only the lower corners stay rounded.
    shape.addRect(panel.adjusted(0, 0, 0, -panel.height() / 2));
    painter.fillPath(shape, QColor::fromRgba(colors::kSurface));
}

std::shared_ptr<UpdateDialog> UpdateDialog::showUpdate(RootNavigator* context, QString title,
                                                       QString content, QString headerImage,
                                                       bool forced, QString confirmText,
                                                       std::function<void()> onConfirm) {
    // The constructor is private, so std::make_shared cannot reach it; plain new inside this
    // member does.
    std::shared_ptr<UpdateDialog> dialog(
        new UpdateDialog(context, {.title = std::move(title),
                                   .content = std::move(content),
                                   .headerImage = std::move(headerImage),
                                   .forced = forced,
                                   .confirmText = std::move(confirmText),
                                   .onConfirm = std::move(onConfirm)}));
    dialog->open();
    return dialog;
}

UpdateDialog::UpdateDialog(RootNavigator* context, UpdatePromptRequest request)
    : _context(context), _request(std::move(request)) {}

QCoro::Task<bool> UpdateDialog::show() {
    co_return open();
}

QCoro::Task<bool> UpdateDialog::dismiss() {
    co_return close();
}

bool UpdateDialog::open() {
    // _context is a QPointer, so a destroyed navigator reads as null here.
    if (isShowing() || !_context) {
        return false;
    }
    // The dialog keeps its holder alive: the owner may drop the holder (it replaces it at each
    // check), and the close mark must still close the dialog.
    auto* content = new UpdateWidget(_request, S::of(_context->context()).close(),
                                     [self = shared_from_this()] { self->close(); });
    ModalOverlay* dialog =
        _context->showModal(content, {.barrierDismissible = false, .refusesPop = true});
    _dialog = dialog;
    // The overlay is the connection's context, so the connection ends with it. The weak pointer
    // keeps the connection from holding the holder alive. The comparison matters after a close and
    // reopen: a late closed signal from the old overlay must not clear the newer one.
    QObject::connect(dialog, &ModalOverlay::closed, dialog, [weak = weak_from_this(), dialog] {
        if (auto self = weak.lock(); self && self->_dialog == dialog) {
            self->_dialog = nullptr;
        }
    });
    return true;
}

bool UpdateDialog::close() {
    if (!isShowing()) {
        return false;
    }
    ModalOverlay* dialog = _dialog;
    // _dialog is cleared before the navigator is asked, so isShowing is already false when the
    // closed signal arrives. If the navigator is gone, close() still returns false with _dialog
    // cleared.
    _dialog = nullptr;
    return _context && _context->close(dialog);
}

}  // namespace tolvex
