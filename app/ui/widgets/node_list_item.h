#pragma once

#include <optional>

#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "bean/vpn_node_section.h"

class QPainter;

namespace tolvex {

// The pictures of the node list, each drawn once per size and pixel density: with thousands of
// lines and a few hundred flags, scrolling never renders an SVG twice.
class NodePictures {
public:
    // The picture at `path` (SVG or bitmap) at `logicalSize`; a null pixmap when there is none.
    const QPixmap& get(const QString& path, QSize logicalSize, qreal devicePixelRatio);
    // The flag of `area` at 20 x 16, or a null pixmap when the app has none for it.
    const QPixmap& flag(const std::optional<QString>& area, qreal devicePixelRatio);

private:
    QHash<QString, QPixmap> _pictures;
    QHash<QString, QString> _flagPaths;
};

// The radio mark of a node row: an 18 x 18 ring around a dot of radius 4, green when the row's
// node is the selected one, else grey.
class RadioIndicator {
public:
    static constexpr int kSize = 18;

    explicit RadioIndicator(bool isSelected) : _isSelected(isSelected) {}

    QRgb color() const;
    void paint(QPainter& painter, const QRectF& box) const;

private:
    bool _isSelected;
};

// The header line of one country section, 76 high: the flag, the section's name (green when the
// selected node is of the header's area, compared exactly), the lock of a level-3 header for an
// account below level 2, the description, and at the end the expand icon (only for a section
// of more than one node) and the header's latency as signal bars (none for the Auto Select
// node). A tap on it selects the header's node, a tap on the expand icon shows or hides the
// rows; the list view decides which by expandArea().
class NodeSectionHeader {
public:
    static constexpr int kHeight = 76;
    static inline const QString kExpandedIcon =
        QStringLiteral(":/assets/images/icon_expand_yes.svg");
    static inline const QString kCollapsedIcon =
        QStringLiteral(":/assets/images/icon_expand_no.svg");

    NodeSectionHeader(const VpnNodeSection& section, bool isSelected, qint64 userLevel);

    const QString& title() const { return _section.name; }
    QString description() const;
    bool locked() const;
    // None where the line shows no bars.
    std::optional<qint64> latency() const;
    bool expandable() const { return _section.nodes.size() > 1; }
    // The expand icon's picture; empty when the section has no icon.
    QString expandIcon() const;

    // Where a tap shows or hides the rows: the icon's column at the end of `line`, 48 scaled
    // wide and as high as the line. Empty when the section has no icon.
    QRect expandArea(const QRect& line, Qt::LayoutDirection direction) const;

    void paint(QPainter& painter, const QRect& line, Qt::LayoutDirection direction,
               NodePictures& pictures) const;

private:
    const VpnNodeSection& _section;
    bool _isSelected;
    qint64 _userLevel;
};

// One node's row of a section, 60 high on light grey: the flag, the node's name (the Auto Select
// text of the interface language for the Auto Select node), the lock of a level-3 node for an account below level 2, the
// description, and at the end the latency as signal bars (none for a node with a negative or no
// id) and the radio mark.
class NodeListItem {
public:
    static constexpr int kHeight = 60;

    NodeListItem(const VpnNode& node, bool isSelected, qint64 userLevel,
                 const QString& autoSelectName);

    QString title() const;
    QString description() const { return _node.desc.value_or(QString()); }
    bool locked() const;
    std::optional<qint64> latency() const;

    void paint(QPainter& painter, const QRect& line, Qt::LayoutDirection direction,
               NodePictures& pictures) const;

private:
    const VpnNode& _node;
    bool _isSelected;
    qint64 _userLevel;
    QString _autoSelectName;
};

}  // namespace tolvex
