/*
 * Rows for a settings list. TappableRow is a button that runs its tap callback and paints its
 * pressed fill and focus ring; the row types build on it with a title and trailing parts, and the
 * two-line rows add a description line through TwoLineRow's layOut and addTitle. SettingInputItem
 * instead is a plain widget holding a digit field. Sizes and fonts are set inside followScale
 * callbacks so they follow the screen scale. Accessible names and descriptions are set again
 * whenever the texts they come from change.
 */
#include "ui/widgets/setting_item.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/leading_label.h"

namespace tolvex {
namespace setting_item_ {
namespace {

// This is the side, in design units, of both the checkbox and the arrow squares.
constexpr double kMarkSize = 40;
constexpr double kDescriptionGap = 10;

const QString kArrowPicture = QStringLiteral(":/assets/images/icon_right.png");

QLabel* textLabel(QWidget* parent, const QString& objectName) {
    auto* label = new LeadingLabel(parent);
    label->setObjectName(objectName);
    // Titles wrap onto more lines. The value and action labels switch wrapping off again.
    label->setWordWrap(true);
    return label;
}

void styleTitle(QLabel* label) {
    MyTextStyle::medium(colors::kText, Scale::u(type::kBody)).applyTo(label);
}

// What a row shows beside its title, in reading order, for assistive technology.
QString besideTheTitle(std::initializer_list<const QLabel*> labels) {
    // Hidden or empty labels are skipped. A hidden value with the description "On" gives "On", and
    // both shown give "value\ndescription".
    QStringList texts;
    for (const QLabel* label : labels) {
        if (!label->isHidden() && !label->text().isEmpty()) {
            texts.push_back(label->text());
        }
    }
    return texts.join(u'\n');
}

// A one-line row: the title, then whatever follows it on the right.
QHBoxLayout* oneLine(QWidget* row) {
    // Zero margins let the row's own height and spacing, reapplied on scale changes, decide its
    // look.
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    followScale(row, [row, line] {
        row->setFixedHeight(Scale::px(metrics::kRowHeight));
        line->setSpacing(Scale::px(10));
    });
    return line;
}

// The proxy-port box: a light grey fill with rounded corners and no border.
class RoundedInput : public QLineEdit {
public:
    explicit RoundedInput(QWidget* parent) : QLineEdit(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            const double radius = Scale::u(8);
            shape.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(shape, QColor::fromRgba(colors::kFieldFill));
        }
        QLineEdit::paintEvent(event);
    }
};

}  // namespace
}  // namespace setting_item_

TappableRow::TappableRow(std::function<void()> onTap, QWidget* parent) : TapButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty callback is checked for, so a row made without one still emits clicked but does
    // nothing more.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

void TappableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // When the row is not pressed, only the focus ring may be painted and the row stays
    // transparent.
    if (isDown()) {
        painter.fillRect(rect(), QColor::fromRgba(colors::kDivider));
    }
    paintFocusRing(painter, rect(), Scale::u(8));
}

SettingItem::SettingItem(std::function<void()> onTap, QWidget* parent)
    : TappableRow(std::move(onTap), parent),
      _title(setting_item_::textLabel(this, QStringLiteral("title"))) {
    QHBoxLayout* line = setting_item_::oneLine(this);
    // Stretch 1 gives the title all the spare width and pushes the arrow to the line's end.
    line->addWidget(_title, 1);
    line->addWidget(new RowArrow(this));
    followScale(this, [this] { setting_item_::styleTitle(_title); });
}

void SettingItem::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

QString SettingItem::title() const {
    return _title->text();
}

SettingToggleItem::SettingToggleItem(std::function<void()> onTap, QWidget* parent)
    : TappableRow(std::move(onTap), parent),
      _title(setting_item_::textLabel(this, QStringLiteral("title"))),
      _checkbox(new PictureMark(QStringLiteral(":/assets/images/checkbox_selected@2x.png"),
                                QStringLiteral(":/assets/images/checkbox_default@2x.png"),
                                setting_item_::kMarkSize, this)) {
    setCheckedByOwner();
    QHBoxLayout* line = setting_item_::oneLine(this);
    line->addWidget(_title, 1);
    line->addWidget(_checkbox);
    followScale(this, [this] { setting_item_::styleTitle(_title); });
}

void SettingToggleItem::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

QString SettingToggleItem::title() const {
    return _title->text();
}

void SettingToggleItem::setValue(bool value) {
    // The button's checked state is what value() reads, and the mark only mirrors it. The mark
    // passes mouse events through, so taps reach the row.
    setChecked(value);
    _checkbox->setOn(value);
}

bool SettingToggleItem::value() const {
    return isChecked();
}

// Builds a column of the first line, which the caller fills and gets back, and the description
// label below it.
QHBoxLayout* TwoLineRow::layOut(QWidget* row) {
    auto* column = new QVBoxLayout(row);
    auto* firstLine = new QHBoxLayout;
    column->addLayout(firstLine);
    _description = setting_item_::textLabel(row, QStringLiteral("description"));
    column->addWidget(_description);
    // Descriptions stay readable on the small window: their size is in points, not scaled.
    MyTextStyle::regular(colors::kCaption, type::kFixedSmall).applyTo(_description);
    // Only the spacing and margins follow the scale, while the description's font stays fixed.
    followScale(row, [column, firstLine] {
        // Above and below the two lines of a two-line row.
        const int padding = Scale::px(metrics::kCardPadding);
        column->setContentsMargins(0, padding, 0, padding);
        column->setSpacing(Scale::px(setting_item_::kDescriptionGap));
        firstLine->setSpacing(Scale::px(10));
    });
    return firstLine;
}

QLabel* TwoLineRow::addTitle(QWidget* row, QHBoxLayout* firstLine) {
    QLabel* title = setting_item_::textLabel(row, QStringLiteral("title"));
    firstLine->addWidget(title, 1);
    followScale(title, [title] { setting_item_::styleTitle(title); });
    return title;
}

SettingDetailItem::SettingDetailItem(std::function<void()> onTap, QWidget* parent)
    : TappableRow(std::move(onTap), parent) {
    QHBoxLayout* firstLine = layOut(this);
    _title = addTitle(this, firstLine);
    _value = setting_item_::textLabel(this, QStringLiteral("value"));
    // The value stays on one line and is hidden until setValue is given an actual value.
    _value->setWordWrap(false);
    _value->hide();
    firstLine->addWidget(_value);
    firstLine->addWidget(new RowArrow(this));
    followScale(_value, [this] { setting_item_::styleTitle(_value); });
}

void SettingDetailItem::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

void SettingDetailItem::setDescription(const QString& description) {
    descriptionLabel()->setText(description);
    // The description is rebuilt from the value and the description in reading order, so each
    // setter keeps it complete.
    setAccessibleDescription(setting_item_::besideTheTitle({_value, descriptionLabel()}));
}

void SettingDetailItem::setValue(const std::optional<QString>& value) {
    // A std::nullopt hides the value. An empty string shows an empty label, which besideTheTitle
    // then skips.
    _value->setText(value.value_or(QString()));
    _value->setVisible(value.has_value());
    setAccessibleDescription(setting_item_::besideTheTitle({_value, descriptionLabel()}));
}

QString SettingDetailItem::title() const {
    return _title->text();
}

QString SettingDetailItem::value() const {
    // A hidden value reads as empty even if its label still holds older text.
    return _value->isHidden() ? QString() : _value->text();
}

// This row is not tappable, so the field carries the accessible name and description in place of
// the row.
SettingInputItem::SettingInputItem(QWidget* parent)
    : QWidget(parent), _input(new setting_item_::RoundedInput(this)) {
    QHBoxLayout* firstLine = layOut(this);
    _title = addTitle(this, firstLine);
    _input->setObjectName(QStringLiteral("input"));
    _input->setAlignment(Qt::AlignCenter);
    _input->setFrame(false);
    // ImhDigitsOnly is only a hint to input methods; no validator is set here.
    _input->setInputMethodHints(Qt::ImhDigitsOnly);
    _input->installEventFilter(this);
    firstLine->addWidget(_input);
    followScale(_input, [this] {
        _input->setFixedSize(Scale::px(288), Scale::px(64));
        MyTextStyle::regular(colors::kText, Scale::u(type::kHeading)).applyTo(_input);
        QPalette palette = _input->palette();
        // A transparent base lets RoundedInput's rounded fill show through the text area.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::kPlaceholder));
        _input->setPalette(palette);
    });
}

void SettingInputItem::setTitle(const QString& title) {
    _title->setText(title);
    _input->setAccessibleName(title);
}

void SettingInputItem::setDescription(const QString& description) {
    descriptionLabel()->setText(description);
    _input->setAccessibleDescription(description);
}

void SettingInputItem::setHint(const QString& hint) {
    _input->setPlaceholderText(hint);
}

bool SettingInputItem::eventFilter(QObject* watched, QEvent* event) {
    // Only _input's focus changes are reported. The event is passed on, so the field still gets
    // its focus.
    if (watched == _input &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        emit focusChanged(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

SystemServiceItem::SystemServiceItem(std::function<void()> onTap, QWidget* parent)
    : TappableRow(std::move(onTap), parent) {
    QHBoxLayout* firstLine = layOut(this);
    _title = addTitle(this, firstLine);
    _action = setting_item_::textLabel(this, QStringLiteral("action"));
    // The action label stays on one line beside the arrow, while the status goes on the
    // description line.
    _action->setWordWrap(false);
    firstLine->addWidget(_action);
    firstLine->addWidget(new RowArrow(this));
    followScale(_action, [this] {
        MyTextStyle::medium(colors::kText, Scale::u(type::kCaption)).applyTo(_action);
    });
}

void SystemServiceItem::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

void SystemServiceItem::setStatus(const QString& status) {
    descriptionLabel()->setText(status);
    // The action and the status are combined, in that order, into the row's accessible
    // description.
    setAccessibleDescription(setting_item_::besideTheTitle({_action, descriptionLabel()}));
}

void SystemServiceItem::setAction(const QString& action) {
    _action->setText(action);
    setAccessibleDescription(setting_item_::besideTheTitle({_action, descriptionLabel()}));
}

QString SystemServiceItem::status() const {
    return descriptionLabel()->text();
}

QString SystemServiceItem::action() const {
    return _action->text();
}

PictureMark::PictureMark(const QString& onPicture, const QString& offPicture, double sizeUnits,
                         QWidget* parent)
    : QWidget(parent), _onPicture(onPicture), _offPicture(offPicture) {
    // Mouse events pass through the mark, so a tap on the checkbox is a tap on its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followScale(this,
                [this, sizeUnits] { setFixedSize(Scale::px(sizeUnits), Scale::px(sizeUnits)); });
}

void PictureMark::setOn(bool on) {
    // The mark repaints only on a real change.
    if (on != _on) {
        _on = on;
        update();
    }
}

void PictureMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    (_on ? _onPicture : _offPicture).paint(painter, rect());
}

RowArrow::RowArrow(QWidget* parent) : QWidget(parent), _picture(setting_item_::kArrowPicture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followScale(this, [this] {
        setFixedSize(Scale::px(setting_item_::kMarkSize), Scale::px(setting_item_::kMarkSize));
    });
}

void RowArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In right-to-left layouts the picture is mirrored: shifting by the width and flipping x makes
    // the arrow point toward the line's end.
    if (layoutDirection() == Qt::RightToLeft) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    _picture.paint(painter, rect());
}

}  // namespace tolvex
