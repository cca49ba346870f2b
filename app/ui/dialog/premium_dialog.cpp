/*
 * Builds the prompt to upgrade to premium: a fixed-width rounded card holding a picture, a line of
 * reason and an upgrade button, with a round close button beneath the card. All visible and
 * accessible texts are set in retranslate(), which runs once at the end of construction and again
 * on every language change. The upgrade button and the close button both end in dismiss(), which
 * asks the enclosing ModalOverlay to close.
 */
#include "ui/dialog/premium_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "common/navigation_root.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/nav/modal_overlay.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widget/rounded_panel.h"

namespace tolvex {
namespace premium_dialog_ {
namespace {

// Logical pixels: the dialog does not follow the screen scaler.
constexpr int kCardWidth = 340;
constexpr int kCardPadding = 24;
constexpr int kGap = 16;
// The picture's box in logical pixels; ImageView is given this size rather than the image's own.
constexpr QSize kPicture(240, 160);
constexpr int kButtonHeight = 40;
constexpr int kCloseSize = 40;

}  // namespace
}  // namespace premium_dialog_

PremiumDialog::PremiumDialog(UserController& user, QWidget* parent) : QWidget(parent), _user(user) {
    setObjectName(QStringLiteral("premiumDialog"));
    // Made in the order a person reads them, which Tab follows: the card's action, then the
    // way out below the card.
    QWidget* card = buildCard();
    // Made after the card so that Tab reaches the upgrade button before the close button.
    _close = new ImageButton(QStringLiteral(":/assets/images/close.png"),
                             QSize(premium_dialog_::kCloseSize, premium_dialog_::kCloseSize), this);
    _close->setObjectName(QStringLiteral("premiumClose"));
    connect(_close, &QAbstractButton::clicked, this, &PremiumDialog::dismiss);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(premium_dialog_::kGap);
    column->addWidget(card);
    column->addWidget(_close, 0, Qt::AlignHCenter);
    // Last, because it writes to _reason, _upgrade and _close, which only exist once the card and
    // the close button above are built.
    retranslate();
}

QWidget* PremiumDialog::buildCard() {
    auto* card = new RoundedPanel(colors::kSurface, metrics::kDialogRadius, this);
    card->setObjectName(QStringLiteral("premiumCard"));
    card->setFixedWidth(premium_dialog_::kCardWidth);
    auto* picture = new ImageView(QStringLiteral(":/assets/images/img_growup@2x.png"),
                                  premium_dialog_::kPicture, card);
    _reason = new QLabel(card);
    _reason->setObjectName(QStringLiteral("premiumReason"));
    _reason->setTextFormat(Qt::PlainText);
    _reason->setWordWrap(true);
    _reason->setAlignment(Qt::AlignCenter);
    MyTextStyle::regular(colors::kText, type::kFixedControl).applyTo(_reason);
    // Starts with no label; retranslate() gives it its text.
    _upgrade = new FilledButton({},
                                looks::premium({.height = premium_dialog_::kButtonHeight,
                                                .textSize = type::kFixedControl,
                                                .pill = true,
                                                .fixed = true}),
                                card);
    _upgrade->setObjectName(QStringLiteral("premiumUpgrade"));
    // Captures this; the connection is owned by the dialog, so it goes with it.
    connect(_upgrade, &QAbstractButton::clicked, this, [this] {
        // The upgrade page opens once the controller has its web token; the dialog goes now.
        _user.toRecharge();
        dismiss();
    });

    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(premium_dialog_::kCardPadding, premium_dialog_::kCardPadding,
                             premium_dialog_::kCardPadding, premium_dialog_::kCardPadding);
    rows->setSpacing(premium_dialog_::kGap);
    rows->addWidget(picture, 0, Qt::AlignHCenter);
    rows->addWidget(_reason);
    rows->addWidget(_upgrade);
    return card;
}

void PremiumDialog::retranslate() {
    // The strings follow the navigation root's context, so the dialog speaks the language the app
    // shows, not one of its own.
    const S texts = S::of(NavigationRoot::context());
    // The dialog's name for assistive technology (ModalOverlay): it shows no title.
    setWindowTitle(texts.premium());
    _reason->setText(texts.toConnectToThisNetworkYouNeedToUpgradeTo());
    _upgrade->setText(texts.upgradeToThePremium());
    _close->setAccessibleName(texts.close());
}

void PremiumDialog::dismiss() {
    // Null when the dialog is not shown inside an overlay; then dismiss does nothing.
    if (ModalOverlay* dialog = ModalOverlay::of(this)) {
        dialog->requestClose();
    }
}

void PremiumDialog::changeEvent(QEvent* event) {
    // Re-reads every text in the new language, then lets QWidget handle the event as usual.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace tolvex
