#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "ui/pages/setting_sub_page.h"

class QLabel;
class QLineEdit;
class QListView;

namespace tolvex {

class AddWebsiteController;
class FilledButton;
class RowButtons;

// The website editor's list as a model: the controller's list, newest first, one text per row.
class WebsiteListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit WebsiteListModel(const AddWebsiteController& controller, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const AddWebsiteController& _controller;
};

// Draws a website row: its text and, at the trailing end, the delete icon, over which the
// page's button for the row lies.
class WebsiteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the delete icon of the row at `row` lies.
    static QRect deleteIconRect(const QRect& row, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Puts the row's delete button over its icon.
    void updateEditorGeometry(QWidget* button, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// The website editor: a field with "Confirm" that adds what it holds and empties, or keeps a
// refused text (Return adds nothing), then every website of the mode's list with its delete
// icon, a button named "Delete" and the website. The list of the route's mode is
// bound 10 ms after the page opens; until then it shows no rows.
class AddWebsitePage : public SettingSubPage {
    Q_OBJECT

public:
    static constexpr int kInitDelayMs = 10;

    // `arguments` are the route's: the mode ("type") whose list the page edits.
    explicit AddWebsitePage(const QVariantMap& arguments, QWidget* parent = nullptr);

private:
    QLabel* _band(const QString& objectName);
    void retranslate() override;
    void applyScale() override;

    AddWebsiteController* _controller;
    QLabel* _addBand;
    QLineEdit* _input;
    FilledButton* _confirm;
    QLabel* _allBand;
    WebsiteListModel* _model;
    QListView* _list;
    RowButtons* _deletes;
};

}  // namespace tolvex
