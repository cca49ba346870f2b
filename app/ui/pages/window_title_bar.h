#pragma once

#include <optional>

#include <QAbstractButton>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QWidget>

namespace tolvex {

// The colours of a title-bar button: its shade under the pointer and while pressed, and its
// icon at rest and under the pointer.
struct TitleButtonColors {
    QRgb hover;
    QRgb pressed;
    QRgb icon;
    QRgb iconHover;
};

// One button of the title bar, an icon of ":/assets/images/ui/" on a shade that follows the
// pointer.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT

public:
    TitleBarButton(QString icon, TitleButtonColors colors, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    TitleButtonColors _colors;
};

// Minimise and close-to-hide, at the trailing end of the title bar. Closing only hides the
// window: the app goes on, and the tray brings the window back.
class WindowButtons : public QWidget {
    Q_OBJECT

public:
    explicit WindowButtons(QWidget* parent);

    // Their names for assistive technology, which they draw no text for.
    void setNames(const QString& minimize, const QString& close);

    QAbstractButton* minimizeButton() const { return _minimize; }
    QAbstractButton* closeButton() const { return _close; }

private:
    QAbstractButton* _minimize;
    QAbstractButton* _close;
};

// The window's own title bar (the window has no system frame): a light strip that moves the
// window when dragged, with the window buttons at its end. Its height follows the screen
// scaler.
class WindowTitleBar : public QWidget {
    Q_OBJECT

public:
    explicit WindowTitleBar(QWidget* parent);

    WindowButtons* buttons() const { return _buttons; }

    // The part of `window` below its title bar (all of it when it has none), in screen
    // coordinates: what a sheet over the window covers so that the bar stays usable.
    static QRect areaBelow(const QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rescale();

    WindowButtons* _buttons;
    // Where the press grabbed the window, from the window's top left corner; none while no
    // drag of ours is under way (the window system may move the window itself).
    std::optional<QPoint> _grab;
};

}  // namespace tolvex
