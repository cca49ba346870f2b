#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QStyledItemDelegate>

#include "model/user_session.h"
#include "ui/widget/asset_picture.h"
#include "ui/widget/record_list_model.h"

namespace tolvex {

// The account's signed-in devices, one row per session in the order the backend lists them.
class DeviceListModel : public RecordListModel<UserSessionItem> {
public:
    enum Role {
        // The display role is the device's name.
        OsTypeRole = Qt::UserRole + 1,
        LoginDayRole,
        // The operating system's icon as a resource path; empty for a system without one.
        OsIconRole,
        // The session is this installation's own.
        OwnDeviceRole,
    };

    using RecordListModel::RecordListModel;

    // The icon of an operating system, by its exact name ("macos" is not "Macos"); empty when
    // there is none.
    static QString osIcon(const std::optional<QString>& osType);
    // The session is the one whose device id is `ownEid` (no id on either side counts alike).
    static bool isOwnDevice(const UserSessionItem& session, const std::optional<qint64>& ownEid);

    void setSessions(std::vector<UserSessionItem> sessions, std::optional<qint64> ownEid);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<qint64> _ownEid;
};

// Paints a device as a card: the system's icon, the name, the system and the sign-in day, and at
// the trailing end "Kick Out" (another device), over which the page's button for the card lies,
// or the "Local Device" badge (this one).
class DeviceCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the "Kick Out" button of the item in `option` lies.
    QRect kickOutRect(const QStyleOptionViewItem& option) const;
    // Puts the card's "Kick Out" button where the card shows it.
    void updateEditorGeometry(QWidget* button, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // The picture of `path`, read at its first use and kept: a picture made at each paint read
    // its file's header, decoded it and scaled it smoothly for every card every time.
    const AssetPicture& picture(const QString& path) const;
    void paintBadge(QPainter& painter, const QStyleOptionViewItem& option) const;
    void paintKickOut(QPainter& painter, const QStyleOptionViewItem& option) const;

    // One per operating system's icon.
    mutable std::map<QString, AssetPicture> _pictures;
};

}  // namespace tolvex
