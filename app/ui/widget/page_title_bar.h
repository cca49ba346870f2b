#pragma once

#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace tolvex {

// The bar on top of a page opened inside a tab: the back control and the page's title (medium
// black at 32 units). The back control points against the reading direction.
class PageTitleBar : public QWidget {
    Q_OBJECT

public:
    explicit PageTitleBar(std::function<void()> onBack, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return _title->text(); }

private:
    QAbstractButton* _back;
    QLabel* _title;
};

}  // namespace tolvex
