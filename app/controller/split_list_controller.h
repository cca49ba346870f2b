#pragma once

#include <vector>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "model/app_data.h"

namespace tolvex {

// What the two split-tunnelling editors share: which mode's list an editor works on, and the
// steps after every change. The list is the app state's own, never a copy, so whoever reads
// GlobalData::appData() sees each change at once.
//
// Put into the registry by its editor page when the page opens; for the event loop's thread
// only.
class SplitListController : public QObject {
    Q_OBJECT

public:
    using ListField = std::vector<QString> AppData::*;

    // The mode whose list is edited (1 direct, any other number: through the proxy); 0 until
    // initData has bound a list.
    qint64 type() const { return _type; }
    // The bound list, newest first; empty while none is bound.
    const std::vector<QString>& websites() const;

    // Binds the list of the mode that the route's "type" names (1: the direct list, any other
    // whole number: the proxy list) and notifies. Without a whole number under "type" no list
    // is bound and the editor changes nothing (logged).
    void initData(const QVariantMap& arguments);

signals:
    void changed();

protected:
    SplitListController(ListField directList, ListField proxyList);

    // Puts `entry` first, then the steps after a change. Nothing while no list is bound; the
    // answer says whether the entry went in.
    bool insertFirst(const QString& entry);
    // Takes out the first entry equal to `entry`, then the steps after a change.
    void removeFirst(const QString& entry);

private:
    // The bound list in the app state, or nullptr.
    std::vector<QString>* boundList() const;
    // After every change: the debounced save, the views, and AppUpdate on the app's bus.
    void commit();

    ListField _directList;
    ListField _proxyList;
    ListField _bound = nullptr;
    qint64 _type = 0;
};

}  // namespace tolvex
