#include "ui/pages/share_page.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include "common/app_logger.h"
#include "common/async.h"
#include "common/error_text.h"
#include "common/off_loop.h"
#include "controller/referral.h"
#include "controller/ui_shell.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "platform/platform.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"
#include "ui/widget/elided_text.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widget/return_submits.h"
#include "ui/widget/rounded_panel.h"
#include "ui/widget/scroll_area_focus.h"
#include "ui/widgets/page_parts.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace share_page_ {
namespace {

const QString kHeaderImage = QStringLiteral(":/assets/images/img_share@2x.png");
const QString kAppIcon = QStringLiteral(":/assets/images/app_icon.png");
const QString kCopyIcon = QStringLiteral(":/assets/images/icon_copy@2x.png");

// Design units, unless said otherwise.
constexpr double kGap = 32;
constexpr double kHeaderWidth = 400;
constexpr double kIntroWidth = 600;
constexpr double kQrSide = 400;
constexpr ButtonSize kShareButton{.height = metrics::kWideHeight, .textSize = type::kTitle};
// A translation wider than the button widens it.
constexpr ButtonSize kBoxButton{
    .height = metrics::kControlHeight, .textSize = type::kTitle, .minimumWidth = 168};
constexpr double kBoxPadding = 8;
constexpr double kDividerWidth = 2;
constexpr double kDividerHeight = 112;
constexpr double kCopyIconSize = 24;
// Logical points, not scaled.
constexpr int kCounterGap = 8;

// The look of the shared code, with `centre` in its middle. Safe off the loop too: the picture
// is a QImage.
QrStyle shownCodeStyle(QImage centre) {
    QrStyle style;
    style.shape = QrModuleShape::rounded;
    style.centreImage = std::move(centre);
    return style;
}

// The app icon at most `pixels` wide: the file is 1024 pixels, which only the shared image
// needs, and the view keeps its style for as long as the page lives.
QImage appIconFor(int pixels) {
    const QImage icon(kAppIcon);
    return icon.width() <= pixels
               ? icon
               : icon.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

enum class QrLook { square, shown };

// Qt's PNG quality 80 is zlib's fastest level: the 4000-pixel code takes half a megabyte instead
// of a third, and the user waits a fifth of a second less under the loading toast.
constexpr int kPngQuality = 80;

// Where the QR image files are drawn and written. One thread, so the files are written in the
// order they were asked for: the page's set-up never lands on top of a share. The application
// owns it and waits for its work when it goes.
QThreadPool* qrImageThread() {
    static QPointer<QThreadPool> pool;
    if (pool.isNull()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool.data();
}

// The link's code drawn at `pixels` each way, encoded and written to the QR image file, all off
// the loop (the 4000-pixel picture takes seconds); completes with the file's path.
QCoro::Task<QString> drawQrImageFile(QString link, QrLook look, int pixels) {
    return runOffLoop(qrImageThread(), [link, look, pixels] {
        const QrPainter code(QrCode::encode(link, QrErrorCorrection::high),
                             look == QrLook::shown ? shownCodeStyle(QImage(kAppIcon))
                                                   : QrStyle{});
        return SharePage::_shareUiImage(code.toImage(pixels));
    });
}

// The share sheet gets the file once it is written. The wait is short, and a loading toast over
// the window ate the clicks made meanwhile without a word: the pointer says the app is busy,
// and what it is pointed at still takes its clicks. Not tied to the page: the pointer comes
// back even if the page goes first. A failure is logged.
QCoro::Task<> shareQrImage(QString link, QRect anchor) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const auto pointerBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    try {
        const QString file =
            co_await drawQrImageFile(std::move(link), QrLook::shown, SharePage::kShareImagePixels);
        Platform::shareSheet().share(file, anchor);
    } catch (...) {
        AppLogger::error(QStringLiteral("sharing the QR code failed"),
                         errorText(std::current_exception()));
    }
}

// The page's set-up image; a failure is only logged, as any failure nobody handles.
QCoro::Task<> writeSetUpImage(QString link, int pixels) {
    try {
        co_await drawQrImageFile(std::move(link), QrLook::square, pixels);
    } catch (...) {
        AppLogger::error(QStringLiteral("the referral page's set-up failed"),
                         errorText(std::current_exception()));
    }
}

// Puts `part` into `column` in the middle of a row: up to its maximum width, and narrower when
// the row is (an alignment would hold it at its size hint instead).
void addCentred(QVBoxLayout* column, QWidget* part) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(part, 1);
    row->addStretch();
    column->addLayout(row);
}

}  // namespace
}  // namespace share_page_

SharePage::SharePage(UserController& user, QWidget* parent)
    : Page(parent), _user(user) {
    setObjectName(QStringLiteral("sharePage"));
    giveOpaqueGround(this);
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->addWidget(buildHeader());
    share_page_::addCentred(_column, buildCounters());
    _column->addWidget(buildCodeLine(), 0, Qt::AlignHCenter);
    share_page_::addCentred(_column, buildFriendCodeBox());
    _linkHeading = plainLabel(QStringLiteral("shareLinkHeading"), content);
    _column->addWidget(_linkHeading, 0, Qt::AlignHCenter);
    share_page_::addCentred(_column, buildLinkBox());
    _column->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shareScroll"));
    followKeyboardFocus(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&_user, &UserController::changed, this, &SharePage::refresh);
    initData();
}

QWidget* SharePage::buildHeader() {
    auto* header = new QWidget;
    _headerImage = new ImageView(share_page_::kHeaderImage, QSize(0, 0), header);
    _headerImage->setObjectName(QStringLiteral("shareHeaderImage"));
    _intro = plainLabel(QStringLiteral("shareIntro"), header);
    _intro->setWordWrap(true);
    _intro->setAlignment(Qt::AlignCenter);
    _qrCode = new QrCodeView(header);
    _qrCode->setObjectName(QStringLiteral("shareQrCode"));
    _share = new FilledButton({}, looks::action(share_page_::kShareButton), header);
    _share->setObjectName(QStringLiteral("shareQrButton"));
    connect(_share, &QAbstractButton::clicked, this, &SharePage::shareCode2);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(_headerImage, 0, Qt::AlignHCenter);
    rows->addWidget(_intro, 0, Qt::AlignHCenter);
    rows->addWidget(_qrCode, 0, Qt::AlignHCenter);
    share_page_::addCentred(rows, _share);
    return header;
}

QWidget* SharePage::buildCounters() {
    auto* counters = _counters = new QWidget;
    counters->setObjectName(QStringLiteral("shareCounters"));
    const auto half = [counters](QLabel*& label, QLabel*& number, const QString& name) {
        label = plainLabel(name + QStringLiteral("Label"), counters);
        number = plainLabel(name, counters);
        for (QLabel* line : {label, number}) {
            line->setAlignment(Qt::AlignCenter);
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(share_page_::kCounterGap);
        column->addWidget(label);
        column->addWidget(number);
        return column;
    };
    _counterLine = lineWidget(QStringLiteral("shareCounterLine"), counters);
    auto* row = new QHBoxLayout(counters);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(half(_referredLabel, _referred, QStringLiteral("shareReferred")), 1);
    row->addWidget(_counterLine);
    row->addLayout(half(_bonusLabel, _bonus, QStringLiteral("shareBonus")), 1);
    return counters;
}

QWidget* SharePage::buildCodeLine() {
    auto* line = new QWidget;
    _codeLabel = plainLabel(QStringLiteral("shareCodeLabel"), line);
    _code = plainLabel(QStringLiteral("shareCode"), line);
    _copyCode = new ImageButton(share_page_::kCopyIcon, QSize(0, 0), line);
    _copyCode->setObjectName(QStringLiteral("shareCopyCode"));
    connect(_copyCode, &QAbstractButton::clicked, this,
            [this] { Referral::copyInvitationCode(_user.userData(), pageTexts()); });
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_codeLabel);
    row->addWidget(_code);
    row->addWidget(_copyCode);
    return line;
}

QWidget* SharePage::buildFriendCodeBox() {
    _friendBox = new RoundedPanel(colors::kFieldFill, Scale::u(metrics::kCornerRadius));
    _friendBox->setObjectName(QStringLiteral("shareFriendBox"));
    _friendCode = new QLineEdit(_friendBox);
    _friendCode->setObjectName(QStringLiteral("shareFriendCode"));
    _friendCode->setFrame(false);
    _friendCode->setInputMethodHints(Qt::ImhDigitsOnly);
    _friendCode->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    _submit = new FilledButton({}, looks::action(share_page_::kBoxButton), _friendBox);
    _submit->setObjectName(QStringLiteral("shareSubmit"));
    connect(_submit, &QAbstractButton::clicked, this, [this] {
        startDetached(Referral::submitFriendCode(_friendCode->text()),
                      QStringLiteral("enterCode failed"));
    });
    submitOnReturn({_friendCode}, _submit);
    auto* row = new QHBoxLayout(_friendBox);
    row->addWidget(_friendCode, 1);
    row->addWidget(_submit);
    return _friendBox;
}

QWidget* SharePage::buildLinkBox() {
    _linkBox = new RoundedPanel(colors::kFieldFill, Scale::u(metrics::kCornerRadius));
    _linkBox->setObjectName(QStringLiteral("shareLinkBox"));
    _link = new ElidedText(_linkBox);
    _link->setObjectName(QStringLiteral("shareLink"));
    _copyLink = new FilledButton({}, looks::action(share_page_::kBoxButton), _linkBox);
    _copyLink->setObjectName(QStringLiteral("shareCopyLink"));
    connect(_copyLink, &QAbstractButton::clicked, this,
            [this] { Referral::copyLink(_user.userData(), pageTexts()); });
    auto* row = new QHBoxLayout(_linkBox);
    row->addWidget(_link, 1);
    row->addWidget(_copyLink);
    return _linkBox;
}

void SharePage::retranslate() {
    const S texts = pageTexts();
    _intro->setText(texts.afterYourFriend());
    fitIntro();
    _qrCode->setAccessibleName(texts.qrCodeOfYourInvitationLink());
    _share->setText(texts.shareQrcode());
    _referredLabel->setText(texts.successfullyReferred());
    _bonusLabel->setText(texts.bonusObtained());
    _codeLabel->setText(texts.myInvitationCode());
    setFieldHint(_friendCode, texts.pleaseInput(), texts.yourFriendsInvitationCode());
    _submit->setText(texts.submit());
    _linkHeading->setText(texts.myInvitationLink());
    _copyLink->setText(texts.copy());
    _copyLink->setAccessibleDescription(texts.myInvitationLink());
    _copyCode->setAccessibleName(texts.copy());
    _copyCode->setAccessibleDescription(texts.myInvitationCode());
}

// A label placed with an alignment gets no height for its width from the layout.
void SharePage::fitIntro() {
    _intro->setFixedHeight(_intro->heightForWidth(_intro->width()));
}

void SharePage::refresh() {
    const UserData& user = _user.userData();
    const QString link = Referral::link(user);
    if (_qrCode->text() != link) {
        // The centre is a fifth of the code; sharp on a screen of up to twice the density.
        const double centre =
            _qrCode->width() * QrStyle().centreFraction * std::max(2.0, devicePixelRatioF());
        _qrCode->setCode(link, QrErrorCorrection::high,
                         share_page_::shownCodeStyle(
                             share_page_::appIconFor(static_cast<int>(std::ceil(centre)))));
    }
    const QLocale numbers = pageTexts().numbers();
    _referred->setText(numbers.toString(user.agentNum));
    _bonus->setText(Referral::bonusText(user.earn, numbers));
    _code->setText(Referral::invitationCode(user));
    _link->setToolTip(link);
    _link->setText(link);
}

void SharePage::applyScale() {
    // Beside the collapsed sidebar the view is only a little wider than the wide parts, so
    // the sides get no padding of their own: the parts are centred in whatever is left over.
    const int padding = Scale::px(metrics::kPageMargin);
    _column->setContentsMargins(0, padding, 0, padding);
    _column->setSpacing(Scale::px(share_page_::kGap));
    _headerImage->setFixedSize(Scale::px(share_page_::kHeaderWidth),
                               Scale::px(share_page_::kHeaderWidth / 2));
    _intro->setFixedWidth(Scale::px(share_page_::kIntroWidth));
    MyTextStyle::regular(colors::kCaption, Scale::u(type::kBody)).applyTo(_intro);
    fitIntro();
    const int qr = Scale::px(share_page_::kQrSide);
    _qrCode->setFixedSize(qr, qr);
    const int wide = Scale::px(kWideWidth);
    _share->setLook(looks::action(share_page_::kShareButton));
    // At most the design's width: a view narrower than that narrows them rather than
    // scrolling sideways.
    _share->setMaximumWidth(wide);

    _counters->setMaximumWidth(wide);
    const auto label = MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
    const auto number = MyTextStyle::medium(colors::kActionFill, type::kFixedFigure);
    label.applyTo(_referredLabel);
    label.applyTo(_bonusLabel);
    number.applyTo(_referred);
    number.applyTo(_bonus);
    _counterLine->setFixedSize(Scale::px(share_page_::kDividerWidth),
                               Scale::px(share_page_::kDividerHeight));

    const auto heading = [](QRgb colour) {
        return MyTextStyle::medium(colour, Scale::u(type::kHeading));
    };
    heading(colors::kText).applyTo(_codeLabel);
    heading(colors::kCodeText).applyTo(_code);
    heading(colors::kText).applyTo(_linkHeading);
    const int icon = Scale::px(share_page_::kCopyIconSize);
    _copyCode->setFixedSize(icon, icon);

    const int inset = Scale::px(share_page_::kBoxPadding);
    const int fieldInset = Scale::px(metrics::kCardPadding);
    for (RoundedPanel* box : {_friendBox, _linkBox}) {
        box->setRadius(Scale::u(metrics::kCornerRadius));
        box->setMaximumWidth(wide);
        box->setFixedHeight(Scale::px(metrics::kWideHeight));
        box->layout()->setContentsMargins(fieldInset, inset, inset, inset);
    }
    for (FilledButton* button : {_submit, _copyLink}) {
        button->setLook(looks::action(share_page_::kBoxButton));
    }
    const auto field = MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
    field.applyTo(_friendCode);
    field.applyTo(_link);
    QPalette hint = _friendCode->palette();
    hint.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::kPlaceholder));
    _friendCode->setPalette(hint);
}

void SharePage::initData() {
    QCoro::connect(
        share_page_::writeSetUpImage(Referral::link(_user.userData()), Scale::px(kSetUpImageWidth)),
        this, [this] { refresh(); });
}

void SharePage::shareCode2() {
    if (_sharing) {
        return;  // the share asked for is on its way
    }
    _sharing = true;
    const QWidget* shown = window();
    QCoro::connect(share_page_::shareQrImage(Referral::link(_user.userData()),
                                             QRect(0, 0, shown->width() * 2 / 3, shown->height())),
                   this, [this] { _sharing = false; });
}

QString SharePage::_shareUiImage(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !image.save(&buffer, "PNG", share_page_::kPngQuality)) {
        throw std::runtime_error("the QR code could not be encoded as PNG");
    }
    return _shareUiImageData(png);
}

QString SharePage::_shareUiImageData(const QByteArray& png) {
    return Referral::writeQrImage(png);
}

}  // namespace tolvex
