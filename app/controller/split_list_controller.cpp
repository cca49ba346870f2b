/*
 * Binds one of two AppData list members through a pointer-to-member chosen by the route's "type"
 * and edits that vector in place inside the app state. Every edit goes through commit, which
 * saves, refreshes views and announces AppUpdate. Until initData sees a whole number, nothing is
 * bound: websites() reads an empty list and the edit helpers change nothing.
 */
#include "controller/split_list_controller.h"

#include <algorithm>

#include "bean/app_update.h"
#include "common/app_logger.h"
#include "common/global_data.h"

namespace tolvex {

SplitListController::SplitListController(ListField directList, ListField proxyList)
    : _directList(directList), _proxyList(proxyList) {}

const std::vector<QString>& SplitListController::websites() const {
    // A function-local static outlives every caller, so a reference to it can be returned while no
    // list is bound.
    static const std::vector<QString> none;
    const std::vector<QString>* list = boundList();
    return list != nullptr ? *list : none;
}

void SplitListController::initData(const QVariantMap& arguments) {
    const QVariant type = arguments.value(QStringLiteral("type"));
    const int id = type.typeId();
    // Only integer variant types count: a string "1" or a double 1.0 leaves the editor unbound.
    const bool isWholeNumber = id == QMetaType::Int || id == QMetaType::LongLong ||
                               id == QMetaType::UInt || id == QMetaType::ULongLong;
    if (isWholeNumber) {
        _type = type.toLongLong();
        // Type 1 binds the direct list; 2, 0 or -1 bind the proxy list.
        _bound = _type == 1 ? _directList : _proxyList;
    } else {
        _type = 0;
        // Clearing here also drops a list bound by an earlier call.
        _bound = nullptr;
        AppLogger::warn(
            QStringLiteral("split-tunnelling editor opened without a list type; "
                           "it edits nothing"));
    }
    // Emitted on both branches so views re-read websites(), empty when unbound.
    emit changed();
}

std::vector<QString>* SplitListController::boundList() const {
    // Applies the member pointer to the live AppData, so the result aims at the state's own
    // vector.
    return _bound != nullptr ? &(GlobalData::appData().*_bound) : nullptr;
}

bool SplitListController::insertFirst(const QString& entry) {
    std::vector<QString>* list = boundList();
    if (list == nullptr) {
        return false;
    }
    // Inserting at the front keeps the list newest first.
    list->insert(list->begin(), entry);
    commit();
    return true;
}

void SplitListController::removeFirst(const QString& entry) {
    std::vector<QString>* list = boundList();
    if (list == nullptr) {
        return;
    }
    // Only the first equal entry goes; later duplicates stay.
    const auto found = std::find(list->begin(), list->end(), entry);
    if (found != list->end()) {
        list->erase(found);
    }
    // Runs even when nothing matched, so a miss still saves and notifies.
    commit();
}

void SplitListController::commit() {
    GlobalData::saveAppData();
    emit changed();
    GlobalData::eventBus().fire(AppUpdate{});
}

}  // namespace tolvex
