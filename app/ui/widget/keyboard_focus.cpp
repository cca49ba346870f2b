#include "ui/widget/keyboard_focus.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPen>
#include <QPointer>
#include <QWidget>

namespace tolvex {
namespace keyboard_focus_ {
namespace {

constexpr double kRingWidth = 2;

// The widget that held the keyboard focus before the change under way: the application says
// whom the focus went to only after the focus events, so during them this is the one before.
struct FocusHolder {
    QPointer<QWidget> widget;
    bool any = false;
};

FocusHolder& focusHolder() {
    static FocusHolder holder;
    return holder;
}

void followFocusHolder() {
    static const bool following = [] {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr) {
            return false;
        }
        QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
            focusHolder() = {now, now != nullptr};
        });
        return true;
    }();
    (void)following;
}

// The controls whose ring the keyboard brought, which a press of a mouse button anywhere ends.
std::vector<KeyboardFocus*>& ringsByKeyboard() {
    static std::vector<KeyboardFocus*> controls;
    return controls;
}

bool handedOnFromAWidgetThatWent() {
    const FocusHolder& before = focusHolder();
    return before.any && (before.widget.isNull() || !before.widget->isVisible());
}

// Whether the ring is shown after the focus came in (or went out) for `reason`; none where it
// stays as it was: the focus given back after a dialog, or the window going and coming back.
std::optional<bool> ringAfter(Qt::FocusReason reason, bool focusIn) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            // Tabbed here, or the user tabbed on.
            return focusIn && !handedOnFromAWidgetThatWent();
        case Qt::ShortcutFocusReason:
            return focusIn ? std::optional<bool>(true) : std::nullopt;
        case Qt::MouseFocusReason:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace
}  // namespace keyboard_focus_

void drawFocusRing(QPainter& painter, const QRectF& area, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line's outer edge on `area`'s edge, so no part of it is clipped away.
    const double inset = keyboard_focus_::kRingWidth / 2;
    const QRectF line = area.adjusted(inset, inset, -inset, -inset);
    const double corner =
        std::clamp(radius - inset, 0.0, std::min(line.width(), line.height()) / 2);
    painter.setPen(QPen(colour, keyboard_focus_::kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, corner, corner);
    painter.restore();
}

void drawFocusRingOnFill(QPainter& painter, const QRectF& area, double radius) {
    drawFocusRing(painter, area, radius);
    const double width = keyboard_focus_::kRingWidth;
    drawFocusRing(painter, area.adjusted(width, width, -width, -width),
                  std::max(0.0, radius - width), QColor::fromRgba(colors::kFocusRingOnDark));
}

bool moveTabFocusWithin(QWidget& area, bool next) {
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr || (start != &area && !area.isAncestorOf(start))) {
        start = &area;
    }
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        const bool inside = candidate == &area || area.isAncestorOf(candidate);
        if (inside && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return true;
}

bool keyboardMovedFocus(Qt::FocusReason reason) {
    keyboard_focus_::followFocusHolder();
    return keyboard_focus_::ringAfter(reason, true).value_or(false);
}

// A control hears only of presses on itself; a press elsewhere (a sidebar row or a list line,
// which take no focus) left the ring on the control that kept the focus, on every page the
// mouse went to. One watcher of the application ends the keyboard's mode for all of them.
class KeyboardFocus::PressWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            for (KeyboardFocus* control : std::exchange(keyboard_focus_::ringsByKeyboard(), {})) {
                control->_keyboard = false;
                if (control->_repaint) {
                    control->_repaint();
                }
            }
        }
        return false;
    }
};

void KeyboardFocus::watchPresses() {
    static const bool watching = [] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return false;
        }
        app->installEventFilter(new PressWatcher(app));
        return true;
    }();
    (void)watching;
}

KeyboardFocus::KeyboardFocus(const QWidget& control, std::function<void()> repaint)
    : _control(control), _repaint(std::move(repaint)) {
    keyboard_focus_::followFocusHolder();
    watchPresses();
}

KeyboardFocus::~KeyboardFocus() {
    std::erase(keyboard_focus_::ringsByKeyboard(), this);
}

bool KeyboardFocus::shownOn(const QWidget* widget) {
    const auto& rings = keyboard_focus_::ringsByKeyboard();
    return std::any_of(rings.begin(), rings.end(), [widget](const KeyboardFocus* ring) {
        return &ring->_control == widget && ring->shown();
    });
}

bool KeyboardFocus::shown() const {
    return _keyboard && _control.hasFocus();
}

bool KeyboardFocus::focusIn(Qt::FocusReason reason) {
    const std::optional<bool> ring = keyboard_focus_::ringAfter(reason, true);
    return ring && set(*ring);
}

bool KeyboardFocus::focusOut(Qt::FocusReason reason) {
    const std::optional<bool> ring = keyboard_focus_::ringAfter(reason, false);
    return ring && set(*ring);
}

bool KeyboardFocus::set(bool keyboard) {
    if (_keyboard == keyboard) {
        return false;
    }
    _keyboard = keyboard;
    if (keyboard) {
        keyboard_focus_::ringsByKeyboard().push_back(this);
    } else {
        std::erase(keyboard_focus_::ringsByKeyboard(), this);
    }
    return true;
}

}  // namespace tolvex
