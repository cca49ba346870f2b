#include "support/ui/contact_sheet.h"

#include <algorithm>

#include <QFont>
#include <QPainter>

namespace tolvex::test {
namespace {

constexpr int kGap = 12;
constexpr int kCaption = 30;

}  // namespace

QImage ContactSheet::draw(int columns) const {
    QSize cell;
    for (const auto& [label, picture] : _pictures) {
        cell = cell.expandedTo(picture.size());
    }
    const int count = static_cast<int>(_pictures.size());
    const int shown = std::max(1, std::min(columns, count));
    const int rows = (count + shown - 1) / shown;
    QImage sheet(kGap + shown * (cell.width() + kGap),
                 kGap + rows * (kCaption + cell.height() + kGap), QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x86, 0x8c));
    QPainter painter(&sheet);
    QFont caption = painter.font();
    caption.setPixelSize(20);
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(Qt::white);
    for (int i = 0; i < count; ++i) {
        const QPoint corner(kGap + (i % shown) * (cell.width() + kGap),
                            kGap + (i / shown) * (kCaption + cell.height() + kGap));
        const auto& [label, picture] = _pictures[static_cast<std::size_t>(i)];
        painter.drawText(QRect(corner, QSize(cell.width(), kCaption)),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.drawImage(corner + QPoint(0, kCaption), picture);
    }
    return sheet;
}

}  // namespace tolvex::test
