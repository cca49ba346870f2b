/*
 * Edits a list of websites: a field with a confirm button adds one, and a list view shows each
 * website with a delete button over its icon. WebsiteListModel exposes the controller's vector of
 * texts and resets on each change of it. WebsiteRowDelegate paints the text and icon and, through
 * deleteIconRect, places each row's button on the icon. RowButtons, set up by the page, names
 * those buttons and sends presses to the controller's remove. The controller is registered with
 * the service registry and loads its list from the route's arguments after kInitDelayMs.
 */
#include "ui/pages/add_website_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "assets/svg_image.h"
#include "controller/add_website_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/return_submits.h"
#include "ui/widget/row_buttons.h"
#include "ui/widget/tap_button.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace add_website_page_ {
namespace {

constexpr ButtonSize kConfirmButton{.height = metrics::kControlHeight,
                                    .textSize = type::kSubheading};
// One design size serves for the icon square, the button over it and, halved, the ring radius.
constexpr double kIconSize = 40;

}  // namespace
}  // namespace add_website_page_

// --- the list -------------------------------------------------------------------------------

WebsiteListModel::WebsiteListModel(const AddWebsiteController& controller, QObject* parent)
    : QAbstractListModel(parent), _controller(controller) {
    // Every change of the list is a change of its whole order (new entries go first).
    connect(&controller, &AddWebsiteController::changed, this, [this] {
        // The controller has already changed when this runs, so the pair is issued back to back
        // only to make views drop and re-read every row.
        beginResetModel();
        endResetModel();
    });
}

int WebsiteListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(_controller.websites().size());
}

QVariant WebsiteListModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects invalid indexes, indexes of other models, rows out of range and child
    // indexes, so the vector access below stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole) {
        return {};
    }
    return _controller.websites()[static_cast<std::size_t>(index.row())];
}

// A square of kIconSize pixels, centred vertically, at the right edge or, right to left, at the
// left edge. For a row at x 0 with width 400 and height 100 and a 40-pixel icon, x is 400 - 40 =
// 360 (0 right to left) and y is 30.
QRect WebsiteRowDelegate::deleteIconRect(const QRect& row, Qt::LayoutDirection direction) {
    const int size = Scale::px(add_website_page_::kIconSize);
    const int x = direction == Qt::RightToLeft ? row.left() : row.right() + 1 - size;
    return {x, row.top() + (row.height() - size) / 2, size, size};
}

void WebsiteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const QRect icon = deleteIconRect(option.rect, option.direction);
    const MyTextStyle style = MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
    painter->setFont(style.font());
    painter->setPen(style.color());
    // The text loses the icon's width plus a 16-pixel gap; right to left, it is shifted by the
    // same amount so the gap falls beside the icon on the left.
    QRect text = option.rect.adjusted(0, 0, -icon.width() - Scale::px(16), 0);
    if (option.direction == Qt::RightToLeft) {
        text.translate(icon.width() + Scale::px(16), 0);
    }
    const QString site = index.data().toString();
    // visualAlignment turns leading into left or right for the row's direction.
    const Qt::Alignment leading = QStyle::visualAlignment(option.direction, Qt::AlignLeading);
    painter->drawText(text, Qt::AlignVCenter | leading | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(site, Qt::ElideRight, text.width()));
    // The device pixel ratio is passed so the tinted icon is rendered at the screen's density.
    painter->drawImage(icon, tintedIcon(QStringLiteral(":/assets/images/ui/delete.svg"),
                                        icon.size(), painter->device()->devicePixelRatioF(),
                                        QColor::fromRgba(colors::kCaption)));
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                      QColor::fromRgba(colors::kDivider));
    painter->restore();
}

QSize WebsiteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same height, which matches setUniformItemSizes on the view.
    return {option.rect.width(), Scale::px(metrics::kRowHeight)};
}

void WebsiteRowDelegate::updateEditorGeometry(QWidget* button, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    button->setGeometry(deleteIconRect(option.rect, option.direction));
}

// --- the page -------------------------------------------------------------------------------

AddWebsitePage::AddWebsitePage(const QVariantMap& arguments, QWidget* parent)
    : SettingSubPage(QStringLiteral("addWebsitePage"), parent),
      _controller(ServiceRegistry::instance().put(std::make_unique<AddWebsiteController>())),
      _addBand(_band(QStringLiteral("addWebsiteBand"))),
      _input(new QLineEdit(this)),
      _confirm(new FilledButton({}, looks::action(add_website_page_::kConfirmButton), this)),
      _allBand(_band(QStringLiteral("allWebsitesBand"))),
      _model(new WebsiteListModel(*_controller, this)),
      _list(new QListView(this)) {
    // The initializer list above relies on declaration order: _model dereferences _controller,
    // which is declared before it.
    _input->setObjectName(QStringLiteral("websiteInput"));
    _confirm->setObjectName(QStringLiteral("confirm"));
    _list->setObjectName(QStringLiteral("websiteList"));
    _list->setModel(_model);
    auto* delegate = new WebsiteRowDelegate(_list);
    _list->setItemDelegate(delegate);
    _list->setFrameShape(QFrame::NoFrame);
    // Rows can't be selected; the delete buttons are their only action.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setUniformItemSizes(true);
    // has returns true, so every row gets a button; each button's accessible name combines the
    // translated delete text with the website, and a press removes that website by its text.
    _deletes = new RowButtons(
        _list, {.objectName = QStringLiteral("deleteWebsite"),
                .has = [](const QModelIndex&) { return true; },
                .describe =
                    [this](TapButton& button, const QModelIndex& row) {
                        button.setAccessibleName(labelledValue(
                            _list, pageTexts().deleteItem(), row.data().toString()));
                    },
                .press =
                    [this](const QModelIndex& row) {
                        _controller->remove(row.data().toString());
                    },
                // A circle round the icon.
                .ringRadius = [] { return Scale::u(add_website_page_::kIconSize) / 2; }});
    // A refused text stays, so the user can correct it rather than type it again.
    connect(_confirm, &QAbstractButton::clicked, this, [this] {
        if (_controller->addWeb(_input->text())) {
            _input->clear();
        }
    });

    submitOnReturn({_input}, _confirm);

    QVBoxLayout* column = this->column();
    column->addWidget(_addBand);
    column->addWidget(_input);
    column->addWidget(_confirm);
    column->addWidget(_allBand);
    // Stretch factor 1 gives the list all the height left under the field and the button.
    column->addWidget(_list, 1);
    // Until the timer fires, the list has no rows; with this as context, the call is dropped if
    // the page is destroyed first.
    QTimer::singleShot(kInitDelayMs, this,
                       [this, arguments] { _controller->initData(arguments); });
}

QLabel* AddWebsitePage::_band(const QString& objectName) {
    auto* band = new LeadingLabel(this);
    band->setObjectName(objectName);
    // A label paints no background by default; auto-fill makes it fill with the palette's Window
    // colour set below.
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(colors::kRowFill));
    band->setPalette(palette);
    return band;
}

void AddWebsitePage::applyScale() {
    // The base class's scaling runs first, then this page sets its own column spacing.
    SettingSubPage::applyScale();
    column()->setSpacing(Scale::px(16));
    _input->setFixedHeight(Scale::px(metrics::kControlHeight));
    MyTextStyle::regular(colors::kText, Scale::u(type::kBody)).applyTo(_input);
    _confirm->setLook(looks::action(add_website_page_::kConfirmButton));
    for (QLabel* band : {_addBand, _allBand}) {
        band->setFixedHeight(Scale::px(64));
        band->setIndent(Scale::px(16));
        MyTextStyle::medium(colors::kCaption, Scale::u(type::kCaption)).applyTo(band);
    }
}

void AddWebsitePage::retranslate() {
    const S s = pageTexts();
    titleBar()->setTitle(s.websites());
    _addBand->setText(s.addWebsite());
    setFieldHint(_input, s.enterWebsite());
    _confirm->setText(s.confirm());
    _allBand->setText(s.allWebsites());
    // The buttons' accessible names contain translated text, so they are rebuilt along with the
    // other texts.
    _deletes->describeAll();
}

}  // namespace tolvex
