#pragma once

#include <stdexcept>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace tolvex {

// The error-correction levels of QR codes: about 7, 15, 25 and 30 % of the symbol may be lost.
enum class QrErrorCorrection { low, medium, quartile, high };

// A text that cannot be made a QR code: it is empty or too long for the level.
class QrCodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The modules of one QR code symbol, as libqrencode lays them out.
class QrCode {
public:
    // Encodes the UTF-8 bytes of `text` in byte mode, in the smallest version that holds them.
    static QrCode encode(const QString& text, QrErrorCorrection level);

    // Modules per side, without the quiet zone.
    int size() const { return _size; }
    // False outside the symbol.
    bool isDark(int x, int y) const;

private:
    QrCode(int size, std::vector<bool> modules) : _size(size), _modules(std::move(modules)) {}

    int _size;
    std::vector<bool> _modules;
};

enum class QrModuleShape {
    square,
    // Each dark module rounds the corners where it has no dark neighbour on either side, so a
    // lone module is a dot and runs of modules are smooth bars.
    rounded,
};

struct QrStyle {
    QrModuleShape shape = QrModuleShape::square;
    // Light modules around the symbol, on every side.
    int quietZone = 4;
    QColor foreground = Qt::black;
    QColor background = Qt::white;
    // Drawn at the centre, as wide as `centreFraction` of the symbol, on a pad of the
    // background one module wider on every side; level high leaves room for it.
    QImage centreImage;
    double centreFraction = 0.2;
};

// Draws a code in one style; the on-screen view and the image export both draw through it, so
// they look alike at any size.
class QrPainter {
public:
    QrPainter(QrCode code, QrStyle style) : _code(std::move(code)), _style(std::move(style)) {}

    // Fills `square` (the quiet zone included) with the code.
    void paint(QPainter& painter, const QRectF& square) const;
    // The code as an image of `pixels` x `pixels`, ready to save as PNG.
    QImage toImage(int pixels) const;

private:
    QrCode _code;
    QrStyle _style;
};

}  // namespace tolvex
