#pragma once

#include <QAbstractButton>
#include <QString>

#include "ui/style/button_looks.h"
#include "ui/widget/tap_button.h"

class QLineEdit;
class QVBoxLayout;

namespace tolvex {

class Page;
class PageTitleBar;

// The pieces the login tab's pages share: the logo, the input fields, the underlined links, and
// the column they stand in.
namespace login_form {

inline constexpr int kColumnWidth = 300;

// Lays out `page` as every form of the tab is: the title bar of a sub-page (none on the entry
// page), then a centred column at least kColumnWidth wide that scrolls when the window is too
// short, opened by the logo. The column is returned for the page's own lines.
QVBoxLayout* formColumn(Page* page, PageTitleBar* titleBar);

// The title bar of a sub-page, whose back control asks to leave the page.
PageTitleBar* titleBar(Page* page);

// A plain or obscured text field (obscured for passwords), as wide as its hint asks at least.
QLineEdit* field(const QString& objectName, bool obscured, QWidget* parent);

// The size of a form's full-width buttons.
ButtonSize mainButtonSize();

// The green button of a form.
QAbstractButton* mainButton(const QString& objectName, QWidget* parent);

}  // namespace login_form

// A line of underlined text that is pressed like a button.
class TextLink : public TapButton {
    Q_OBJECT

public:
    TextLink(const QString& objectName, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr QSize kPadding{4, 8};
    static constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
};

}  // namespace tolvex
