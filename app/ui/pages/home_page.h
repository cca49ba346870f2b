#pragma once

#include "ui/pages/page.h"

#include "ui/widget/asset_picture.h"

class QBoxLayout;
class QLabel;
class QModelIndex;

namespace tolvex {

class CommonController;
class ElidedText;
class FilledButton;
class ImageView;
class NodeController;
class NodeListModel;
class NodeListView;
class TrafficDisplay;
class UserController;
class VpnStatusButton;

// The main window's first page: who is signed in and until when, the renewal pill, the connect
// button, the current server with the live speed, and below them the node list by country.
// It reads the user and node controllers from the registry, follows their changes, and hands
// every tap to them: a header or a row selects its node and connects, the expand icon shows or
// hides a section's rows.
//
// The upper area is 800 x 380 design units but never wider than the page: the main window
// gives the page less than 800 units beside the collapsed sidebar, and nothing may be cut off.
class HomePage : public Page {
    Q_OBJECT

public:
    // The upper area, in design units.
    static constexpr double kUpperWidth = 800;
    static constexpr double kUpperHeight = 380;

    // Throws std::logic_error when a controller is not in the registry.
    HomePage(UserController& user, NodeController& nodes, CommonController& common,
             QWidget* parent = nullptr);
    ~HomePage() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildUpperArea();
    QBoxLayout* buildAccountRow();
    QBoxLayout* buildServerRow();
    QWidget* buildNodePanel();
    void connectControllers();

    void retranslate() override;
    void applyScale() override;
    void refresh() override;
    void refreshUser();
    void refreshNodes();
    QString currentPlace() const;
    void tapLine(const QModelIndex& index);
    void toggleSection(int section);

    UserController& _user;
    NodeController& _nodes;
    CommonController& _common;
    AssetPicture _backdrop;

    QWidget* _upperArea = nullptr;
    QBoxLayout* _upperColumn = nullptr;
    QBoxLayout* _accountLines = nullptr;
    QBoxLayout* _serverLines = nullptr;
    ElidedText* _accountLine = nullptr;
    QLabel* _expireLabel = nullptr;
    ImageView* _vipIcon = nullptr;
    ElidedText* _expireTime = nullptr;
    FilledButton* _renewal = nullptr;
    VpnStatusButton* _connect = nullptr;
    ElidedText* _serverLabel = nullptr;
    ElidedText* _serverPlace = nullptr;
    TrafficDisplay* _traffic = nullptr;
    QWidget* _panel = nullptr;
    NodeListModel* _model = nullptr;
    NodeListView* _list = nullptr;
};

}  // namespace tolvex
