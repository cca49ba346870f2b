#pragma once

#include <QObject>

class QWidget;

namespace tolvex {

// Keeps a widget over the whole of its parent, now and after every resize of the parent: the
// layers above the window's content (dialogs, toasts) are not part of any layout.
class ParentCover : public QObject {
    Q_OBJECT

public:
    // Lives as a child of `widget`.
    static void apply(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ParentCover(QWidget* widget);
    void fit();

    QWidget* _widget;
};

}  // namespace tolvex
