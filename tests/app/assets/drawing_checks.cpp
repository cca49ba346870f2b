/*
 * Test helpers for drawings: a check that an image has any pixel that is not fully transparent,
 * and a contact sheet that collects named 1x and 2x images into one image file. save() works in
 * two passes: it first places every block, then sizes the sheet and paints each block's four tiles
 * and its name.
 */
#include "drawing_checks.h"

#include <algorithm>

#include <QDir>
#include <QFontMetrics>
#include <QPainter>

namespace tolvex::test {
namespace {

const QColor kLightGround(0xF5, 0xF7, 0xF9);
const QColor kDarkGround(0x1E, 0x23, 0x29);
// The space between tiles and blocks, and around the sheet's edge.
constexpr int kGap = 12;
// Blocks wrap at this width, but a single wider block widens the sheet instead.
constexpr int kSheetWidth = 1800;

}  // namespace

bool hasVisiblePixels(const QImage& image) {
    // Converted so that each scan line reads as QRgb values whatever the source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; })) {
            return true;
        }
    }
    return false;
}

void ContactSheet::add(const QString& name, const QImage& at1x, const QImage& at2x) {
    _entries.append({name, at1x, at2x});
}

QString ContactSheet::save(const QString& fileName) const {
    // Each entry is a block of four tiles drawn pixel for pixel: light 1x, light 2x, dark 1x,
    // dark 2x; blocks flow left to right and wrap at the sheet's width.
    const QFontMetrics metrics{QFont()};
    struct Placed {
        const Entry* entry;
        QPoint at;
    };
    QList<Placed> placed;
    QPoint cursor(kGap, kGap);
    int rowHeight = 0;
    int width = kSheetWidth;
    const auto blockSize = [&](const Entry& entry) {
        const QSize one = entry.at1x.size();
        const QSize two = entry.at2x.size();
        // Four tiles with a gap after each: 16 by 16 and 32 by 32 images give 2 * (16 + 32) + 48 =
        // 144.
        const int blockWidth = 2 * (one.width() + two.width()) + 4 * kGap;
        const int blockHeight = std::max(one.height(), two.height()) + kGap + metrics.height();
        return QSize(std::max(blockWidth, metrics.horizontalAdvance(entry.name)), blockHeight);
    };
    for (const Entry& entry : _entries) {
        const QSize size = blockSize(entry);
        // A block is never wrapped when it is first in its row, so an over-wide block keeps a row
        // of its own.
        if (cursor.x() > kGap && cursor.x() + size.width() > kSheetWidth) {
            cursor = QPoint(kGap, cursor.y() + rowHeight + 2 * kGap);
            rowHeight = 0;
        }
        placed.append({&entry, cursor});
        cursor.rx() += size.width() + 2 * kGap;
        width = std::max(width, cursor.x());
        rowHeight = std::max(rowHeight, size.height());
    }
    // The last row's height plus one gap closes the sheet.
    QImage sheet(width, cursor.y() + rowHeight + kGap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (const Placed& block : placed) {
        const Entry* entry = block.entry;
        const QPoint at = block.at;
        int x = at.x();
        const int tileHeight = std::max(entry->at1x.height(), entry->at2x.height());
        for (const QColor& ground : {kLightGround, kDarkGround}) {
            // The loop copy is the one changed, so the entry's images keep their ratio.
            for (QImage image : {entry->at1x, entry->at2x}) {
                // Drawn at its pixel size, so that the 2x tile shows what a 2x screen shows.
                image.setDevicePixelRatio(1);
                // The ground spreads half a gap around the tile and is as tall as the taller
                // image, so both tiles on a ground line up.
                painter.fillRect(
                    QRect(x - kGap / 2, at.y() - kGap / 2, image.width() + kGap, tileHeight + kGap),
                    ground);
                painter.drawImage(QPoint(x, at.y()), image);
                x += image.width() + kGap;
            }
        }
        painter.setPen(Qt::black);
        painter.drawText(QPoint(at.x(), at.y() + tileHeight + kGap + metrics.ascent()),
                         entry->name);
    }
    // The painter is ended so that all drawing is in the image before it is written.
    painter.end();
    const QString path = QDir::current().filePath(QStringLiteral("contact_sheets/") + fileName);
    if (!QDir().mkpath(QFileInfo(path).path()) || !sheet.save(path)) {
        return {};
    }
    return path;
}

}  // namespace tolvex::test
