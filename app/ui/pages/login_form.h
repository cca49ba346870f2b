#pragma once

#include <QAbstractButton>
#include <QString>

#include "ui/widget/asset_picture.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tolvex {

class S;

// The pieces the login tab's pages share: the logo, the input fields, the underlined links, the
// title bar with its back arrow, and the column they stand in.
namespace login_form {

inline constexpr int kColumnWidth = 300;
inline constexpr int kFieldHeight = 44;
inline constexpr int kButtonHeight = 44;

// The texts of the interface language, as the root navigator holds them.
S texts();

// Lays out `page` as every page of the tab is: on sub-pages a title bar with the back arrow
// (and `title`, when given), then a centred column at least kColumnWidth wide that scrolls
// when the window is too short, opened by the logo. The column is returned for the page's own
// lines.
QVBoxLayout* formColumn(QWidget* page, bool subPage, QLabel* title = nullptr);

// The top of a sub-page: the back arrow (which pops the page) and, when given, a title.
QWidget* titleBar(QWidget* page, QLabel* title = nullptr);

// A plain or obscured text field (obscured for passwords).
QLineEdit* field(const QString& objectName, bool obscured, QWidget* parent);

// The green button of a form.
QAbstractButton* mainButton(const QString& objectName, QWidget* parent);

// Drops `page` from the tab's route stack it is on; nothing when it is on none.
void popPage(QWidget* page);

}  // namespace login_form

// A line of underlined text that is pressed like a button.
class TextLink : public QAbstractButton {
    Q_OBJECT

public:
    TextLink(const QString& objectName, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The back arrow of a sub-page; it points to the leading edge (mirrored right to left).
class BackButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit BackButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssetPicture _arrow;
};

}  // namespace tolvex
