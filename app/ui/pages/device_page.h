#pragma once

#include "ui/pages/page.h"

class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace tolvex {

class DeviceCardDelegate;
class DeviceListModel;
class FilledButton;
class ImageView;
class PageTitleBar;
class RowButtons;
class UserController;

// The account's signed-in devices as the user controller holds them (opening the page fetches
// nothing). Every device but this one can be kicked out, after an OK/Cancel alert, by its
// "Kick Out" button; without devices the page offers Refresh.
class DevicePage : public Page {
    Q_OBJECT

public:
    explicit DevicePage(UserController& user, QWidget* parent = nullptr);

    QListView* list() const { return _list; }
    DeviceCardDelegate* cards() const { return _cards; }
    RowButtons* kickOuts() const { return _kickOuts; }

private:
    QWidget* buildEmptyView();
    void retranslate() override;
    void refresh() override;
    void applyScale() override;
    void confirmKickOut(int row);

    UserController& _user;
    PageTitleBar* _titleBar;
    QStackedWidget* _body;
    DeviceListModel* _model;
    DeviceCardDelegate* _cards;
    QListView* _list;
    RowButtons* _kickOuts;
    QWidget* _empty;
    QVBoxLayout* _emptyColumn;
    ImageView* _emptyImage;
    QLabel* _emptyText;
    FilledButton* _refresh;
};

}  // namespace tolvex
