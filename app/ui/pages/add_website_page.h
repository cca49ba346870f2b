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

// Draws a website row: its text and, at the trailing end, the delete icon, whose press asks
// for the row's removal.
class WebsiteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the delete icon of the row at `row` lies.
    static QRect deleteIconRect(const QRect& row, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void deleteRequested(const QString& website);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The website editor: a field with "Confirm" that adds what it holds and empties, or keeps a
// refused text (Return adds nothing), then every website of the mode's list with its delete
// icon. The list of the route's mode is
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
};

}  // namespace tolvex
