/*
 * Lays the collected pictures out in a grid on one image. Every cell takes the size of the largest
 * picture, with a caption strip above it and a gap around it, and the pictures go in the order
 * they were added, left to right and then down.
 */
#include "support/ui/contact_sheet.h"

#include <algorithm>

#include <QFont>
#include <QPainter>

namespace tolvex::test {
namespace contact_sheet_ {
namespace {

// kGap is the space in pixels between cells and around the edge; kCaption is the height of the
// label strip above each picture.
constexpr int kGap = 12;
constexpr int kCaption = 30;

}  // namespace
}  // namespace contact_sheet_

QImage ContactSheet::draw(int columns) const {
    QSize cell;
    for (const auto& [label, picture] : _pictures) {
        cell = cell.expandedTo(picture.size());
    }
    const int count = static_cast<int>(_pictures.size());
    // The column count is clamped to between 1 and the number of pictures, so it never divides by
    // zero. Example: 5 pictures with columns 3 give shown 3 and rows (5 + 2) / 3 = 2; no pictures
    // give 0 rows and a sheet of bare gap.
    const int shown = std::max(1, std::min(columns, count));
    const int rows = (count + shown - 1) / shown;
    // Example: cells 500 wide in 3 columns give a width of 12 + 3 * (500 + 12) = 1548.
    QImage sheet(contact_sheet_::kGap + shown * (cell.width() + contact_sheet_::kGap),
                 contact_sheet_::kGap +
                     rows * (contact_sheet_::kCaption + cell.height() + contact_sheet_::kGap),
                 QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x86, 0x8c));
    QPainter painter(&sheet);
    QFont caption = painter.font();
    caption.setPixelSize(20);
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(Qt::white);
    for (int i = 0; i < count; ++i) {
        // Picture i sits in column i % shown and row i / shown; its caption fills the top kCaption
        // pixels of the cell.
        const QPoint corner(
            contact_sheet_::kGap + (i % shown) * (cell.width() + contact_sheet_::kGap),
            contact_sheet_::kGap +
                (i / shown) * (contact_sheet_::kCaption + cell.height() + contact_sheet_::kGap));
        const auto& [label, picture] = _pictures[static_cast<std::size_t>(i)];
        painter.drawText(QRect(corner, QSize(cell.width(), contact_sheet_::kCaption)),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.drawImage(corner + QPoint(0, contact_sheet_::kCaption), picture);
    }
    return sheet;
}

}  // namespace tolvex::test
