/*
 * Maps each signed-in session to roles (name, system, sign-in day, icon path, whether it is this
 * device) and paints each row as a card. The model stores the own device id beside its records,
 * and data() compares each session against it. The delegate reads those roles back through the
 * index: the own-device role decides whether the trailing end shows the badge or "Kick Out", and
 * that choice also sets where the text column ends. kickOutRect is used both to paint the button
 * outline and to place the page's button widget, so the two lie on the same rectangle.
 */
#include "ui/pages/device_list.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "generated/l10n.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/list_cards.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace device_list_ {
namespace {

// Design units.
constexpr double kCardHeight = 150;
// Scaled with Scale::px or Scale::u where they are used, so cards grow with the scale.
constexpr double kIconSize = 64;
constexpr double kButtonLine = 2;
constexpr double kBadgeHeight = 36;
constexpr double kBadgePadding = 16;
constexpr double kBadgeInset = 12;

struct OsIcon {
    const char16_t* osType;
    const char* resource;
};

// Searched in order with exact, case-sensitive comparison; a system not listed gets an empty path.
constexpr OsIcon kOsIcons[] = {
    {u"iOS", ":/assets/images/apple-filled.png"}, {u"Android", ":/assets/images/android.png"},
    {u"Macos", ":/assets/images/os_mac.png"},     {u"Windows", ":/assets/images/os_windows.png"},
    {u"Linux", ":/assets/images/os_linux.png"},
};

MyTextStyle buttonText() {
    return MyTextStyle::medium(colors::kActionFill, Scale::u(type::kCaption));
}

MyTextStyle badgeText() {
    return MyTextStyle::regular(colors::kOnFill, Scale::u(type::kBadge));
}

// Where "Kick Out" lies for left-to-right text.
QRect kickOutBox(const QRect& card) {
    // Width is the text's advance plus one card padding on each side; the box ends one card
    // padding before the card's right edge and is centred vertically. E.g. a 90 px text with 16 px
    // padding gives a 122 px box whose right edge is 16 px inside the card.
    const int width = QFontMetrics(buttonText().font()).horizontalAdvance(pageTexts().kickOut()) +
                      2 * Scale::px(metrics::kCardPadding);
    const int height = Scale::px(metrics::kCompactHeight);
    return {card.right() - Scale::px(metrics::kCardPadding) - width, card.center().y() - height / 2,
            width, height};
}

// Where the "Local Device" badge lies for left-to-right text: in the trailing top corner.
QRect badgeBox(const QRect& card) {
    // Same pattern as kickOutBox, but pinned to the top rather than centred, inset equally from
    // the top and the right edge.
    const int width =
        QFontMetrics(badgeText().font()).horizontalAdvance(pageTexts().localDevice()) +
        2 * Scale::px(kBadgePadding);
    const int inset = Scale::px(kBadgeInset);
    return {card.right() - inset - width, card.top() + inset, width, Scale::px(kBadgeHeight)};
}

}  // namespace
}  // namespace device_list_

QString DeviceListModel::osIcon(const std::optional<QString>& osType) {
    for (const device_list_::OsIcon& icon : device_list_::kOsIcons) {
        // A missing osType compares unequal to every entry, so it falls through to the empty path.
        if (osType == QStringView(icon.osType)) {
            return QString::fromLatin1(icon.resource);
        }
    }
    return {};
}

bool DeviceListModel::isOwnDevice(const UserSessionItem& session,
                                  const std::optional<qint64>& ownEid) {
    const std::optional<qint64> eid = session.device ? session.device->eid : std::nullopt;
    return eid == ownEid;
}

void DeviceListModel::setSessions(std::vector<UserSessionItem> sessions,
                                  std::optional<qint64> ownEid) {
    // Set before the reset, so views that re-read rows during resetRecords already see the new own
    // device.
    _ownEid = ownEid;
    resetRecords(std::move(sessions));
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    const UserSessionItem* item = recordAt(index);
    // An index outside the records yields an empty value for every role.
    if (item == nullptr) {
        return {};
    }
    const std::optional<SessionDevice>& device = item->device;
    switch (role) {
        case Qt::DisplayRole:
            return device ? device->deviceName.value_or(QString()) : QString();
        case OsTypeRole:
            return device ? device->osType.value_or(QString()) : QString();
        case LoginDayRole:
            return item->getLoginTime();
        case OsIconRole:
            return osIcon(device ? device->osType : std::nullopt);
        case OwnDeviceRole:
            return isOwnDevice(*item, _ownEid);
        default:
            return {};
    }
}

QSize DeviceCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Only the height is fixed; the width follows the view. The page's uniform item sizes rely on
    // every row having this height.
    return {option.rect.width(), Scale::px(device_list_::kCardHeight)};
}

QRect DeviceCardDelegate::kickOutRect(const QStyleOptionViewItem& option) const {
    const QRect card = cardRect(option);
    return placed(option, card, device_list_::kickOutBox(card));
}

void DeviceCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option);
    paintCard(*painter, card);

    const int padding = Scale::px(metrics::kCardPadding);
    const int iconSide = Scale::px(device_list_::kIconSize);
    // The icon sits one card padding in from the left edge and is centred vertically.
    const QRect icon(card.left() + padding, card.center().y() - iconSide / 2, iconSide, iconSide);
    picture(index.data(DeviceListModel::OsIconRole).toString())
        .paint(*painter, placed(option, card, icon));

    const bool own = index.data(DeviceListModel::OwnDeviceRole).toBool();
    const int textLeft = icon.right() + padding;
    // The text column ends one padding before whichever trailing element this card shows.
    const int textRight =
        (own ? device_list_::badgeBox(card) : device_list_::kickOutBox(card)).left() - padding;
    const auto name = MyTextStyle::medium(colors::kText, Scale::u(type::kBody));
    const auto detail = MyTextStyle::regular(colors::kTextFaint, Scale::u(type::kDetail));
    const int nameHeight = QFontMetrics(name.font()).height();
    const int detailHeight = QFontMetrics(detail.font()).height();
    // Centres the three lines as one block: with centre y 75, a 20 px name and 16 px details, the
    // block is 52 px tall and starts at 49.
    int top = card.center().y() - (nameHeight + 2 * detailHeight) / 2;
    const auto line = [&](const QString& text, const MyTextStyle& style, int height) {
        // qMax keeps the width at zero rather than negative when the card is too narrow for the
        // text column.
        const QRect box(textLeft, top, qMax(0, textRight - textLeft), height);
        paintLine(*painter, option, placed(option, card, box), text, style);
        // Each call moves `top` down, so the three calls below must stay in this order.
        top += height;
    };
    line(index.data(Qt::DisplayRole).toString(), name, nameHeight);
    line(index.data(DeviceListModel::OsTypeRole).toString(), detail, detailHeight);
    line(index.data(DeviceListModel::LoginDayRole).toString(), detail, detailHeight);

    if (own) {
        paintBadge(*painter, option);
    } else {
        paintKickOut(*painter, option);
    }
    painter->restore();
}

const AssetPicture& DeviceCardDelegate::picture(const QString& path) const {
    auto kept = _pictures.find(path);
    if (kept == _pictures.end()) {
        // std::map nodes do not move on insertion, so the returned reference stays valid as other
        // icons are added.
        kept = _pictures.emplace(path, AssetPicture(path)).first;
    }
    return kept->second;
}

void DeviceCardDelegate::paintBadge(QPainter& painter, const QStyleOptionViewItem& option) const {
    const QRect card = cardRect(option);
    const QRect badge = placed(option, card, device_list_::badgeBox(card));
    // A radius of half the height turns the rounded rectangle into a pill with fully round ends.
    const double radius = badge.height() / 2.0;
    QPainterPath pill;
    pill.addRoundedRect(badge, radius, radius);
    painter.fillPath(pill, QColor::fromRgba(colors::kAccent));
    const MyTextStyle text = device_list_::badgeText();
    painter.setFont(text.font());
    painter.setPen(text.color());
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, pageTexts().localDevice());
}

void DeviceCardDelegate::paintKickOut(QPainter& painter, const QStyleOptionViewItem& option) const {
    const QRectF button = kickOutRect(option);
    const double line = Scale::u(device_list_::kButtonLine);
    const MyTextStyle text = device_list_::buttonText();
    painter.setPen(QPen(text.color(), line));
    painter.setBrush(Qt::NoBrush);
    const double radius = Scale::u(metrics::kCornerRadius);
    // Moving each edge inward by half the pen width keeps the whole stroke inside the button box,
    // e.g. a 2 px line is drawn 1 px inside each edge.
    painter.drawRoundedRect(button.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius,
                            radius);
    painter.setFont(text.font());
    painter.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, pageTexts().kickOut());
}

void DeviceCardDelegate::updateEditorGeometry(QWidget* button, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    // The same rectangle that paintKickOut outlines, so the button widget and the painted outline
    // coincide.
    button->setGeometry(kickOutRect(option));
}

}  // namespace tolvex
