/*
 * Builds the daily reward card as one column inside a fixed 350 x 500 widget: a title bar, the
 * picture, three centred labels, a row of two buttons, and a final stretch that takes the leftover
 * height. The builders leave every text empty. retranslate fills them in: the constructor calls it
 * once, and changeEvent calls it again on each language change. Both close controls go through
 * dismiss, which asks the enclosing ModalOverlay to close. The rounded card face is drawn in
 * paintEvent.
 */
#include "ui/dialog/reward_dialog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/navigation_root.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/nav/modal_overlay.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/image_view.h"
#include "ui/widget/my_btn.h"

namespace tolvex {
namespace reward_dialog_ {
namespace {

constexpr int kPadding = 20;
// The 150-pixel picture sits in a 170-pixel band. The constructor splits the 20 pixels left over
// into 10 above the picture and 10 below it.
constexpr int kPictureBand = 170;
constexpr int kPictureSize = 150;
// Also used as the width of the spacer on the title's left, so the close mark on the right is
// balanced.
constexpr int kCloseMarkSize = 24;
constexpr int kButtonsGap = 30;

// Plain text format shows a translation exactly as typed, even if it contains markup characters.
// Word wrap lets a long translation take more lines instead of widening the fixed-width card.
QLabel* centredText(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    MyTextStyle::medium(colors::kText, type::kFixedLabel).applyTo(label);
    return label;
}

}  // namespace
}  // namespace reward_dialog_

// freeTimeMs is kept so that retranslate can format the same duration again in each new language.
RewardDialog::RewardDialog(UserController& user, qint64 freeTimeMs, QWidget* parent)
    : QWidget(parent), _user(user), _freeTimeMs(freeTimeMs) {
    setObjectName(QStringLiteral("rewardDialog"));
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(reward_dialog_::kPadding, reward_dialog_::kPadding,
                               reward_dialog_::kPadding, reward_dialog_::kPadding);
    column->setSpacing(8);
    column->addWidget(buildTitle());
    auto* picture =
        new ImageView(QStringLiteral(":/assets/images/icon_vip_dialog.png"),
                      QSize(reward_dialog_::kPictureSize, reward_dialog_::kPictureSize), this);
    // (170 - 150) / 2 = 10 pixels of space before the picture, and the same after it.
    column->addSpacing((reward_dialog_::kPictureBand - reward_dialog_::kPictureSize) / 2);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing((reward_dialog_::kPictureBand - reward_dialog_::kPictureSize) / 2);
    _congratulation = reward_dialog_::centredText(QStringLiteral("rewardCongratulation"), this);
    column->addWidget(_congratulation);
    _freeTime = reward_dialog_::centredText(QStringLiteral("rewardFreeTime"), this);
    column->addWidget(_freeTime);
    _invitation = reward_dialog_::centredText(QStringLiteral("rewardInvitation"), this);
    column->addWidget(_invitation);
    column->addSpacing(reward_dialog_::kButtonsGap);
    column->addWidget(buildButtons());
    // The widget has a fixed height, so any height the content does not need collects below the
    // buttons.
    column->addStretch();
    // Called last because it sets text on every label and button, so all of them must exist by
    // now.
    retranslate();
}

QWidget* RewardDialog::buildTitle() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Balances the close mark, so that the title stays in the middle.
    row->addSpacing(reward_dialog_::kCloseMarkSize);
    _title = reward_dialog_::centredText(QStringLiteral("rewardTitle"), bar);
    row->addWidget(_title, 1);
    _closeMark =
        new ImageButton(QStringLiteral(":/assets/images/close.png"),
                        QSize(reward_dialog_::kCloseMarkSize, reward_dialog_::kCloseMarkSize), bar);
    _closeMark->setObjectName(QStringLiteral("rewardCloseMark"));
    // The close mark and the Close button both end in dismiss.
    connect(_closeMark, &QAbstractButton::clicked, this, &RewardDialog::dismiss);
    row->addWidget(_closeMark);
    return bar;
}

QWidget* RewardDialog::buildButtons() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // The text starts empty and is set in retranslate. Close passes the explicit colour kInactive,
    // while Go Premium passes none.
    _closeButton = buildCycleBtn(
        QString(), [this] { dismiss(); }, colors::kInactive, bar);
    _closeButton->setObjectName(QStringLiteral("rewardClose"));
    _goPremium = buildCycleBtn(
        QString(),
        [this] {
            // dismiss only asks the navigator to close the dialog, and the navigator deletes it on
            // a later turn of the loop. The next line still runs on a live object.
            dismiss();
            _user.toRecharge();
        },
        std::nullopt, bar);
    _goPremium->setObjectName(QStringLiteral("rewardGoPremium"));
    // With three stretches, the two buttons sit evenly spaced: equal gaps at both edges and
    // between them.
    row->addStretch();
    row->addWidget(_closeButton);
    row->addStretch();
    row->addWidget(_goPremium);
    row->addStretch();
    return bar;
}

void RewardDialog::retranslate() {
    // Texts come from the localisation scope that the navigation root hands out, in its current
    // language.
    const S texts = S::of(NavigationRoot::context());
    _title->setText(texts.freeVip());
    // The dialog's name for assistive technology (ModalOverlay).
    setWindowTitle(texts.freeVip());
    _congratulation->setText(texts.congratulationsYouHaveReceivedFreeVipTimeToday());
    // The two parts are joined with a space. The second part is given texts, so its words follow
    // the current language.
    _freeTime->setText(UserController::getFreeTime1(_freeTimeMs) + u' ' +
                       UserController::getFreeTime2(_freeTimeMs, texts));
    _invitation->setText(texts.activatePremiumVipToEnjoyABetterServiceExperience());
    _closeButton->setText(texts.close());
    _closeMark->setAccessibleName(texts.close());
    _goPremium->setText(texts.goPremium());
}

void RewardDialog::dismiss() {
    // Outside a ModalOverlay (for example, when shown on its own) this does nothing.
    if (ModalOverlay* dialog = ModalOverlay::of(this)) {
        dialog->requestClose();
    }
}

void RewardDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handler runs first. Only language changes relabel.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

// Antialiasing smooths the rounded corners. The path covers the whole widget rectangle with the
// dialog radius at each corner.
void RewardDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), metrics::kDialogRadius, metrics::kDialogRadius);
    painter.fillPath(card, QColor::fromRgba(colors::kSurface));
}

}  // namespace tolvex
