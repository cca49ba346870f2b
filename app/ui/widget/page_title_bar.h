#pragma once

#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace tolvex {

// The bar on top of a page opened inside a tab: the back control and the page's title (medium
// black at 32 units). The back control points against the reading direction; `backName` names
// it for assistive technology, asked when the bar is first polished and at each language
// change.
class PageTitleBar : public QWidget {
    Q_OBJECT

public:
    PageTitleBar(std::function<void()> onBack, std::function<QString()> backName,
                 QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return _title->text(); }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAbstractButton* _back;
    QLabel* _title;
    std::function<QString()> _backName;
};

}  // namespace tolvex
