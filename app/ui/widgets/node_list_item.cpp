/*
 * Lays out and paints the two kinds of lines in the node list. Geometry is worked out left to
 * right from the line's end inward: radio mark, signal bars and, for a header, the expand icon.
 * paintLeading then fills what is left from the start with the flag, title, lock and description.
 * visual() mirrors each rectangle when the direction is right to left. NodePictures caches pixmaps
 * by path, logical size and pixel ratio, and flag paths by area code, so each picture is loaded
 * once.
 */
#include "ui/widgets/node_list_item.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "assets/asset_paths.h"
#include "assets/svg_image.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/text_direction.h"
#include "ui/widgets/signal_indicator.h"

namespace tolvex {
namespace node_list_item_ {
namespace {

// The lines' own inset at both ends, so that neither the flag nor the radio mark touches the
// panel's edge.
constexpr double kInset = 16;
// The flag's slot is in plain pixels, unlike the design-unit sizes below, which go through
// Scale::u.
constexpr QSizeF kFlagSize{20, 16};
constexpr double kFlagGap = 10;
constexpr double kTrailingGap = 8;
// A strip 0.3 px high along the bottom of every line.
constexpr double kHairline = 0.3;
// In design units.
constexpr double kLockSize = 25;
constexpr double kLockGap = 5;
constexpr double kNoLockGap = 15;
constexpr double kExpandIconSize = 48;

const QString kLockIcon = QStringLiteral(":/assets/images/icon_lock.png");

bool isLockedFor(qint64 nodeLevel, qint64 userLevel) {
    // Locked only when the node's level is exactly 3 and the user's is below 2: level 3 with user
    // 1 is locked, with user 2 it is not, and any other node level never is.
    return nodeLevel == 3 && userLevel < 2;
}

bool showsBars(const VpnNode& node) {
    // A missing or negative id hides the signal bars.
    return node.id.has_value() && *node.id >= 0;
}

bool hasFlagSlot(const std::optional<QString>& area) {
    // Without a flag slot the title starts just kFlagGap after the inset.
    return area && !area->isEmpty() && *area != VpnNodeSection::kAutoArea;
}

// `shape` laid out left to right in `line`, where right-to-left text shows it.
QRectF visual(const QRectF& line, const QRectF& shape, Qt::LayoutDirection direction) {
    // Mirrors a rectangle inside the line: the distance from the line's left edge becomes the
    // distance from its right. In a line at 0 and 300 wide, a shape at 16 and 20 wide moves to
    // 264.
    if (direction == Qt::LeftToRight) {
        return shape;
    }
    return {2 * line.left() + line.width() - shape.left() - shape.width(), shape.top(),
            shape.width(), shape.height()};
}

Qt::Alignment leading(Qt::LayoutDirection direction) {
    // AlignAbsolute keeps Left and Right literal, even though paintLeading switches the painter's
    // layout direction to each text's own.
    return Qt::AlignAbsolute | Qt::AlignVCenter |
           (direction == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
}

qreal densityOf(const QPainter& painter) {
    // Falls back to 1 when the painter has no device.
    return painter.device() ? painter.device()->devicePixelRatioF() : 1;
}

QSize squareOf(double side) {
    // Rounds to the nearest pixel, and never below 1, so the cache key and the scaling always get
    // a real size.
    const int pixels = std::max(1, static_cast<int>(std::lround(side)));
    return {pixels, pixels};
}

// What the leading part of a line shows: flag, title with its lock, description.
struct Leading {
    // The area picks the flag; the title style and description colour differ between headers and
    // rows.
    std::optional<QString> area;
    QString title;
    MyTextStyle titleStyle;
    QString description;
    QColor descriptionColor;
    bool locked;
};

// Paints the flag, the title block and the lock from the start of `line` up to `end` (a
// left-to-right position, mirrored with the rest for right-to-left text).
void paintLeading(QPainter& painter, const QRectF& line, double end, const Leading& look,
                  Qt::LayoutDirection direction, NodePictures& pictures) {
    const double middle = line.center().y();
    // x walks from the inset past the flag slot and its gap; room is what is left up to `end`,
    // never negative.
    double x = line.left() + kInset;
    if (hasFlagSlot(look.area)) {
        const QPixmap& flag = pictures.flag(look.area, densityOf(painter));
        const QRectF slot(QPointF(x, middle - kFlagSize.height() / 2), kFlagSize);
        if (!flag.isNull()) {
            painter.drawPixmap(visual(line, slot, direction).topLeft(), flag);
        }
        x += kFlagSize.width();
    }
    x += kFlagGap;
    const double room = std::max(0.0, end - x);
    const double lock = Scale::u(kLockSize);
    // Space kept after the title: the lock with its gap when locked, otherwise a wider plain gap.
    // The title is elided to the room less that space.
    const double afterTitle = look.locked ? Scale::u(kLockGap) + lock : Scale::u(kNoLockGap);

    const QFontMetricsF titleMetrics(look.titleStyle.font());
    const QString title =
        titleMetrics.elidedText(look.title, Qt::ElideRight, std::max(0.0, room - afterTitle));
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    // The title line is at least as tall as the lock, so the lock fits beside the text.
    const double titleLine = std::max(titleMetrics.height(), look.locked ? lock : 0.0);

    const MyTextStyle descriptionStyle = MyTextStyle::regular(colors::kText, type::kFixedNote);
    const QFontMetricsF descriptionMetrics(descriptionStyle.font());
    const double descriptionLine = look.description.isEmpty() ? 0 : descriptionMetrics.height();
    // Title and description form one block centred on the line: with a title line of 20, a
    // description of 16 and a middle at 30, the block starts at 12.
    const double top = middle - (titleLine + descriptionLine) / 2;

    painter.setFont(look.titleStyle.font());
    painter.setPen(look.titleStyle.color());
    // The direction comes from the title's own text; the absolute alignment still places it at the
    // line's leading edge.
    painter.setLayoutDirection(textDirection(title));
    painter.drawText(visual(line, QRectF(x, top, titleWidth + 1, titleLine), direction),
                     leading(direction) | Qt::TextSingleLine, title);
    if (look.locked) {
        // The lock follows the title's elided width rather than the end of the room, so it sits
        // right after a short title.
        const QRectF slot(x + titleWidth + Scale::u(kLockGap), top + (titleLine - lock) / 2, lock,
                          lock);
        const QPixmap& picture = pictures.get(kLockIcon, squareOf(lock), densityOf(painter));
        painter.drawPixmap(visual(line, slot, direction).topLeft(), picture);
    }
    if (!look.description.isEmpty()) {
        painter.setFont(descriptionStyle.font());
        painter.setPen(look.descriptionColor);
        painter.setLayoutDirection(textDirection(look.description));
        // The description has its own line with no lock, so it gets the whole room.
        painter.drawText(visual(line, QRectF(x, top + titleLine, room, descriptionLine), direction),
                         leading(direction) | Qt::TextSingleLine,
                         descriptionMetrics.elidedText(look.description, Qt::ElideRight, room));
    }
}

void paintHairline(QPainter& painter, const QRectF& line) {
    painter.fillRect(QRectF(line.left(), line.bottom() - kHairline, line.width(), kHairline),
                     QColor::fromRgba(colors::kHairline));
}

// The signal bars' box at the end of `end`, centred on the line.
QRectF signalBox(const QRectF& line, double end) {
    // The box's right edge is at `end`, centred vertically on the line.
    return {QPointF(end - SignalIndicator::kSize.width(),
                    line.center().y() - SignalIndicator::kSize.height() / 2.0),
            QSizeF(SignalIndicator::kSize)};
}

double contentEnd(const QRectF& line) {
    // Content ends kInset before the line's right edge, matching the inset at its start.
    return line.right() - kInset;
}

// The expand icon's column, left to right, before the signal box.
QRectF expandColumn(const QRectF& line) {
    // The column takes the line's full height and ends kTrailingGap before the signal box. It is
    // measured from that box even when no bars are drawn, so the icon keeps one place.
    const double width = Scale::u(kExpandIconSize);
    const double end = signalBox(line, contentEnd(line)).left() - kTrailingGap;
    return {end - width, line.top(), width, line.height()};
}

}  // namespace
}  // namespace node_list_item_

const QPixmap& NodePictures::get(const QString& path, QSize logicalSize, qreal devicePixelRatio) {
    // A key such as path|20x16@2 tells apart the same picture at different sizes and densities.
    const QString key = QStringLiteral("%1|%2x%3@%4")
                            .arg(path)
                            .arg(logicalSize.width())
                            .arg(logicalSize.height())
                            .arg(devicePixelRatio);
    auto found = _pictures.find(key);
    if (found != _pictures.end()) {
        return *found;
    }
    QImage image;
    // An empty path, an unreadable file or a failed render all leave a null image, which is cached
    // too, so the load is not tried again.
    if (path.isEmpty()) {
        // No picture: a null one, remembered like the others.
    } else if (path.endsWith(u".svg", Qt::CaseInsensitive)) {
        image = renderSvg(path, logicalSize, devicePixelRatio);
    } else if (image.load(path)) {
        // Scaled to device pixels, ignoring the aspect ratio, then tagged with the ratio so it
        // draws at its logical size.
        image = image.scaled(logicalSize * devicePixelRatio, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        image.setDevicePixelRatio(devicePixelRatio);
    }
    return *_pictures.insert(key, QPixmap::fromImage(image));
}

const QPixmap& NodePictures::flag(const std::optional<QString>& area, qreal devicePixelRatio) {
    // A missing area is keyed by an empty code. flagResource resolves each code's path once, and
    // the picture itself is cached through get() at the flag slot's size.
    const QString code = area.value_or(QString());
    auto path = _flagPaths.find(code);
    if (path == _flagPaths.end()) {
        path = _flagPaths.insert(code, flagResource(area));
    }
    return get(*path, node_list_item_::kFlagSize.toSize(), devicePixelRatio);
}

QRgb RadioIndicator::color() const {
    return _isSelected ? colors::kSelected : colors::kInactive;
}

void RadioIndicator::paint(QPainter& painter, const QRectF& box) const {
    const QColor shade = QColor::fromRgba(color());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shade, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px ring inset by half a pixel, so the stroke lies inside the box. The dot of radius 4 is
    // drawn whether selected or not; only the colour tells the two apart.
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(box.center(), 4, 4);
    painter.restore();
}

NodeSectionHeader::NodeSectionHeader(const VpnNodeSection& section, bool isSelected,
                                     qint64 userLevel)
    : _section(section), _isSelected(isSelected), _userLevel(userLevel) {}

QString NodeSectionHeader::description() const {
    return _section.header->desc.value_or(QString());
}

bool NodeSectionHeader::locked() const {
    return node_list_item_::isLockedFor(_section.header->level, _userLevel);
}

std::optional<qint64> NodeSectionHeader::latency() const {
    // A section shows its best ping, not its header node's own ping, whenever the header node
    // would show bars.
    return node_list_item_::showsBars(*_section.header) ? std::optional<qint64>(_section.bestPing)
                                                        : std::nullopt;
}

QString NodeSectionHeader::expandIcon() const {
    // Not expandable gives an empty path, which NodePictures turns into a null pixmap.
    if (!expandable()) {
        return {};
    }
    return _section.expand ? kExpandedIcon : kCollapsedIcon;
}

QRect NodeSectionHeader::expandArea(const QRect& line, Qt::LayoutDirection direction) const {
    if (!expandable()) {
        return {};
    }
    // The rectangle of the expand column on screen, mirrored for right to left and clipped to the
    // line by the intersection.
    return node_list_item_::visual(line, node_list_item_::expandColumn(line), direction)
               .toAlignedRect() &
           line;
}

void NodeSectionHeader::paint(QPainter& painter, const QRect& line, Qt::LayoutDirection direction,
                              NodePictures& pictures) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(line);
    // The bars' box is measured even when no latency is shown, so the expand icon and the title's
    // end stay in the same place.
    const QRectF bars = node_list_item_::signalBox(box, node_list_item_::contentEnd(box));
    if (const std::optional<qint64> shown = latency()) {
        SignalIndicator(*shown).paint(painter, node_list_item_::visual(box, bars, direction));
    }
    // The title block ends a gap before the bars or, when the section can expand, at the icon
    // column's start.
    double end = bars.left() - node_list_item_::kTrailingGap;
    if (expandable()) {
        const QRectF column = node_list_item_::expandColumn(box);
        const QSize icon = node_list_item_::squareOf(column.width());
        // The icon is a square as wide as the column, centred on the line's height.
        const QRectF slot(QPointF(column.left(), box.center().y() - icon.height() / 2.0), icon);
        painter.drawPixmap(node_list_item_::visual(box, slot, direction).topLeft(),
                           pictures.get(expandIcon(), icon, node_list_item_::densityOf(painter)));
        end = column.left();
    }
    const QColor title = QColor::fromRgba(_isSelected ? colors::kSelected : colors::kTextMuted);
    // The title's colour at 70 % (set, not multiplied).
    QColor descriptionColor = title;
    // This replaces the alpha rather than scaling it: an opaque title gives a description at 0.7.
    descriptionColor.setAlphaF(0.7);
    node_list_item_::paintLeading(
        painter, box, end,
        {.area = _section.header->area,
         .title = _section.name,
         .titleStyle = MyTextStyle::semiBold(title.rgba(), type::kFixedBody),
         .description = description(),
         .descriptionColor = descriptionColor,
         .locked = locked()},
        direction, pictures);
    node_list_item_::paintHairline(painter, box);
    painter.restore();
}

NodeListItem::NodeListItem(const VpnNode& node, bool isSelected, qint64 userLevel,
                           const QString& autoSelectName)
    : _node(node),
      _isSelected(isSelected),
      _userLevel(userLevel),
      _autoSelectName(autoSelectName) {}

QString NodeListItem::title() const {
    if (_node.area == VpnNodeSection::kAutoArea) {
        // A row of the automatic area shows the name passed in, not the node's own name.
        return _autoSelectName;
    }
    return _node.name.value_or(QString());
}

bool NodeListItem::locked() const {
    return node_list_item_::isLockedFor(_node.level, _userLevel);
}

std::optional<qint64> NodeListItem::latency() const {
    return node_list_item_::showsBars(_node) ? std::optional<qint64>(_node.pingValue)
                                             : std::nullopt;
}

void NodeListItem::paint(QPainter& painter, const QRect& line, Qt::LayoutDirection direction,
                         NodePictures& pictures) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(line);
    // Rows are filled; headers draw no fill, so the panel shows through them.
    painter.fillRect(box, QColor::fromRgba(colors::kRowFill));
    const double end = node_list_item_::contentEnd(box);
    // The radio mark takes the very end of the content. The bars sit kTrailingGap before it, and
    // the leading part ends right at the bars, with no gap after them.
    const QRectF radio(end - RadioIndicator::kSize, box.center().y() - RadioIndicator::kSize / 2.0,
                       RadioIndicator::kSize, RadioIndicator::kSize);
    RadioIndicator(_isSelected).paint(painter, node_list_item_::visual(box, radio, direction));
    const QRectF bars =
        node_list_item_::signalBox(box, radio.left() - node_list_item_::kTrailingGap);
    if (const std::optional<qint64> shown = latency()) {
        SignalIndicator(*shown).paint(painter, node_list_item_::visual(box, bars, direction));
    }
    node_list_item_::paintLeading(
        painter, box, bars.left(),
        {.area = _node.area,
         .title = title(),
         .titleStyle = MyTextStyle::medium(colors::kTextMuted, type::kFixedBody),
         .description = description(),
         .descriptionColor = QColor::fromRgba(colors::kTextFaint),
         .locked = locked()},
        direction, pictures);
    // The hairline is drawn last, so it lies over the row's fill.
    node_list_item_::paintHairline(painter, box);
    painter.restore();
}

}  // namespace tolvex
