#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "ui/widget/asset_picture.h"
#include "ui/widget/tap_button.h"

class QHBoxLayout;

namespace tolvex {

class PictureMark;

// The settings rows. Each spans the list's width and follows the screen scaler; titles are
// medium black at 24 units, descriptions grey below the first line. The page that holds a row
// sets its texts and values, the row only draws them and forwards taps.

// A row that runs its tap action when it is pressed anywhere.
class TappableRow : public TapButton {
    Q_OBJECT

protected:
    TappableRow(std::function<void()> onTap, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
};

// A title and the arrow; 100 units high.
class SettingItem : public TappableRow {
    Q_OBJECT

public:
    explicit SettingItem(std::function<void()> onTap, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

private:
    QLabel* _title;
};

// A title and the checkbox picture of `value`; 100 units high. A tap runs the action; the row
// never changes its value itself.
class SettingToggleItem : public TappableRow {
    Q_OBJECT

public:
    explicit SettingToggleItem(std::function<void()> onTap, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    void setValue(bool value);
    bool value() const;

private:
    QLabel* _title;
    PictureMark* _checkbox;
};

// The first line and the grey description of the two-line rows.
class TwoLineRow {
public:
    QLabel* descriptionLabel() const { return _description; }

protected:
    // Lays `row` out as the first line above the description; returns the first line.
    QHBoxLayout* layOut(QWidget* row);
    // The title, which takes the free width of the first line.
    QLabel* addTitle(QWidget* row, QHBoxLayout* firstLine);

private:
    QLabel* _description = nullptr;
};

// A title, an optional value and the arrow, over a description.
class SettingDetailItem : public TappableRow, public TwoLineRow {
    Q_OBJECT

public:
    explicit SettingDetailItem(std::function<void()> onTap, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    // None hides the value.
    void setValue(const std::optional<QString>& value);
    QString title() const;
    QString value() const;

private:
    QLabel* _title;
    QLabel* _value;
};

// A title with a text box on the right, over a description. The row takes no taps; the box
// takes the focus and any text (it asks for digits but filters nothing), and the row tells
// every change of the box's focus.
class SettingInputItem : public QWidget, public TwoLineRow {
    Q_OBJECT

public:
    explicit SettingInputItem(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    void setHint(const QString& hint);
    QLineEdit* input() const { return _input; }

signals:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* _title;
    QLineEdit* _input;
};

// The privileged service: a title, the action offered and the arrow, over the service's status.
class SystemServiceItem : public TappableRow, public TwoLineRow {
    Q_OBJECT

public:
    explicit SystemServiceItem(std::function<void()> onTap, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setStatus(const QString& status);
    void setAction(const QString& action);
    QString status() const;
    QString action() const;

private:
    QLabel* _title;
    QLabel* _action;
};

// One of two pictures of the artwork at a square size in design units, by a flag: the
// checkboxes of the settings and the language rows. Takes no input.
class PictureMark : public QWidget {
    Q_OBJECT

public:
    PictureMark(const QString& onPicture, const QString& offPicture, double sizeUnits,
                QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssetPicture _onPicture;
    AssetPicture _offPicture;
    bool _on = false;
};

// The arrow at the end of a row, 40 units square; it points the other way in right-to-left
// text.
class RowArrow : public QWidget {
    Q_OBJECT

public:
    explicit RowArrow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssetPicture _picture;
};

}  // namespace tolvex
