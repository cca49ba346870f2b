#pragma once

#include <cstddef>
#include <vector>

#include <QAbstractListModel>

namespace tolvex {

// A list model over records held by value, one row each, replaced as a whole.
template <typename Record>
class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const Record& record(int row) const { return _records.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_records.size());
    }

protected:
    void resetRecords(std::vector<Record> records) {
        beginResetModel();
        _records = std::move(records);
        endResetModel();
    }

    // The record of a valid index of this model; null for any other index.
    const Record* recordAt(const QModelIndex& index) const {
        const bool valid =
            checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
        return valid ? &record(index.row()) : nullptr;
    }

private:
    std::vector<Record> _records;
};

}  // namespace tolvex
