/*
 * Serves the node sections as a two-level tree: each section is a top-level item and its nodes are
 * the children, told apart only by the index's internal id (0 for a header, the section's row plus
 * one for a row). refresh() either resets the whole model or keeps the same sections and patches
 * their `expand` and `bestPing`. In the second case it rebuilds every line's Look and emits
 * dataChanged only for the lines whose Look differs. data() builds a NodeSectionHeader or
 * NodeListItem on each call and reads the shown values from it.
 */
#include "ui/widgets/node_list_model.h"

namespace tolvex {
namespace node_list_model_ {
namespace {

// A header's internal id; a row's is its section's row plus one.
constexpr quintptr kHeaderId = 0;

}  // namespace
}  // namespace node_list_model_

NodeListModel::NodeListModel(QObject* parent) : QAbstractItemModel(parent) {}

void NodeListModel::refresh(const std::vector<VpnNodeSection>& sections, const SharedNode& selected,
                            qint64 userLevel, const Texts& texts) {
    // Any change of texts, section count, header, node list or shown name resets the model;
    // everything else is patched in place.
    if (texts != _texts || !sameLines(sections)) {
        beginResetModel();
        _texts = texts;
        _sections = sections;
        // Stored names are replaced by their shown form, so an empty name becomes the Auto Select
        // text; sameLines() compares against this.
        for (VpnNodeSection& section : _sections) {
            section.name = shownName(section);
        }
        _selected = selected;
        _userLevel = userLevel;
        // The Looks are rebuilt inside the reset so the next patching refresh has a baseline of
        // the same shape to diff against.
        _looks = looks();
        endResetModel();
        return;
    }
    _selected = selected;
    _userLevel = userLevel;
    // sameLines() has just shown that both vectors are the same length, with equal headers and
    // nodes; `expand` and `bestPing` are the only fields copied over.
    for (std::size_t i = 0; i < _sections.size(); ++i) {
        _sections[i].expand = sections[i].expand;
        _sections[i].bestPing = sections[i].bestPing;
    }
    reportChangedLooks(looks());
}

bool NodeListModel::sameLines(const std::vector<VpnNodeSection>& sections) const {
    if (sections.size() != _sections.size()) {
        return false;
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const VpnNodeSection& now = sections[i];
        const VpnNodeSection& shown = _sections[i];
        // The incoming name goes through shownName() because the stored one was already replaced.
        // For example, an empty incoming name equals a stored Auto Select text while the texts are
        // unchanged.
        if (now.header != shown.header || now.nodes != shown.nodes ||
            shownName(now) != shown.name) {
            return false;
        }
    }
    return true;
}

const QString& NodeListModel::shownName(const VpnNodeSection& section) const {
    return section.name.isEmpty() ? _texts.autoSelect : section.name;
}

bool NodeListModel::headerSelected(const VpnNodeSection& section) const {
    // A header matches by area, not id, so it counts as selected when any node of its area is
    // selected, including one of its own rows.
    return _selected && _selected->area == section.header->area;
}

bool NodeListModel::rowSelected(const VpnNode& node) const {
    // A row matches only the exact node id.
    return _selected && _selected->id == node.id;
}

NodeListModel::Look NodeListModel::headerLook(const VpnNodeSection& section) const {
    const NodeSectionHeader header(section, headerSelected(section), _userLevel);
    return {.latency = header.latency(),
            .selected = headerSelected(section),
            .locked = header.locked(),
            .expanded = section.expand};
}

NodeListModel::Look NodeListModel::rowLook(const VpnNode& node) const {
    const NodeListItem item(node, rowSelected(node), _userLevel, _texts.autoSelect);
    return {.latency = item.latency(), .selected = rowSelected(node), .locked = item.locked()};
}

std::vector<std::vector<NodeListModel::Look>> NodeListModel::looks() const {
    std::vector<std::vector<Look>> all;
    all.reserve(_sections.size());
    for (const VpnNodeSection& section : _sections) {
        std::vector<Look>& lines = all.emplace_back();
        // Index 0 holds the header's Look, and row r's Look sits at index r + 1.
        lines.reserve(section.nodes.size() + 1);
        lines.push_back(headerLook(section));
        for (const SharedNode& node : section.nodes) {
            lines.push_back(rowLook(*node));
        }
    }
    return all;
}

void NodeListModel::reportChangedLooks(std::vector<std::vector<Look>> now) {
    // After the swap, `_looks` holds the new Looks and `now` holds the previous ones. Both have
    // the same shape, because this runs only when sameLines() held.
    std::swap(_looks, now);
    const std::vector<std::vector<Look>>& before = now;
    const auto report = [this](const QModelIndex& parent, int first, int last) {
        emit dataChanged(index(first, 0, parent), index(last, 0, parent));
    };
    // Changed headers are grouped into runs of neighbours. For example, with five sections where
    // 1, 2 and 4 changed, the loop reports 1–2 when it reaches section 3, and the check after the
    // loop reports 4–4.
    int headerRun = -1;
    for (int s = 0; s < static_cast<int>(_looks.size()); ++s) {
        const std::vector<Look>& lines = _looks[s];
        const bool headerChanged = lines.front() != before[s].front();
        if (headerChanged && headerRun < 0) {
            headerRun = s;
        } else if (!headerChanged && headerRun >= 0) {
            report({}, headerRun, s - 1);
            headerRun = -1;
        }
        const QModelIndex header = index(s, 0);
        int rowRun = -1;
        // `r` is the row index, which is offset by one from its Look in `lines`.
        for (int r = 0; r + 1 < static_cast<int>(lines.size()); ++r) {
            const bool changed = lines[r + 1] != before[s][r + 1];
            if (changed && rowRun < 0) {
                rowRun = r;
            } else if (!changed && rowRun >= 0) {
                report(header, rowRun, r - 1);
                rowRun = -1;
            }
        }
        if (rowRun >= 0) {
            // A run still open at the end closes at the last row, lines.size() - 2.
            report(header, rowRun, static_cast<int>(lines.size()) - 2);
        }
    }
    if (headerRun >= 0) {
        report({}, headerRun, static_cast<int>(_looks.size()) - 1);
    }
}

bool NodeListModel::isHeader(const QModelIndex& index) const {
    return index.isValid() && index.internalId() == node_list_model_::kHeaderId;
}

int NodeListModel::sectionRow(const QModelIndex& index) const {
    // For example, any row of section 2 has internal id 3, so this returns section 2.
    return isHeader(index) ? index.row() : static_cast<int>(index.internalId() - 1);
}

SharedNode NodeListModel::nodeAt(const QModelIndex& index) const {
    const VpnNodeSection& owner = section(sectionRow(index));
    // `at()` throws std::out_of_range for a row index past the section's nodes.
    return isHeader(index) ? owner.header : owner.nodes.at(index.row());
}

NodeSectionHeader NodeListModel::headerAt(const QModelIndex& index) const {
    const VpnNodeSection& owner = section(index.row());
    return NodeSectionHeader(owner, headerSelected(owner), _userLevel);
}

NodeListItem NodeListModel::itemAt(const QModelIndex& index) const {
    const VpnNode& node = *section(sectionRow(index)).nodes.at(index.row());
    return NodeListItem(node, rowSelected(node), _userLevel, _texts.autoSelect);
}

QModelIndex NodeListModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex() checks the row and column against rowCount() and columnCount() for `parent`.
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, column, node_list_model_::kHeaderId);
    }
    // A row's id is its section's row plus one, so it is never 0 and cannot be mistaken for a
    // header.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex NodeListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || isHeader(child)) {
        return {};
    }
    // A row's parent is rebuilt from its id alone, always in column 0.
    return createIndex(sectionRow(child), 0, node_list_model_::kHeaderId);
}

int NodeListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(_sections.size());
    }
    // Only a header in column 0 has children, so rows report none and the tree stays two levels
    // deep.
    if (parent.column() != 0 || !isHeader(parent)) {
        return 0;
    }
    return static_cast<int>(section(parent.row()).nodes.size());
}

int NodeListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant NodeListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    // What assistive technology reads beside a line's title: its description with what its
    // lock means, and the selected line as checked (the row's radio mark, the header's green
    // title). The lock is a picture alone on screen.
    if (role == Qt::AccessibleDescriptionRole) {
        // Both derived roles query the base roles through data() itself, so they work for headers
        // and rows alike.
        const QString description = data(index, DescriptionRole).toString();
        if (!data(index, LockedRole).toBool()) {
            return description;
        }
        // For example, a description "Fast" on a locked line gives "Fast", a newline, then the
        // locked text; an empty description gives the locked text alone.
        return description.isEmpty() ? _texts.locked
                                     : description + u'\n' + _texts.locked;
    }
    if (role == Qt::CheckStateRole) {
        return data(index, SelectedRole).toBool() ? Qt::Checked : Qt::Unchecked;
    }
    const auto latency = [](const std::optional<qint64>& value) {
        // A line with no bars yields an invalid QVariant.
        return value ? QVariant(*value) : QVariant();
    };
    if (isHeader(index)) {
        const NodeSectionHeader header = headerAt(index);
        switch (role) {
            case TitleRole:
                return header.title();
            case DescriptionRole:
                return header.description();
            case SelectedRole:
                return headerSelected(section(index.row()));
            case LockedRole:
                return header.locked();
            case LatencyRole:
                return latency(header.latency());
            case ExpandableRole:
                return header.expandable();
            case ExpandedRole:
                return section(index.row()).expand;
            default:
                return {};
        }
    }
    const NodeListItem item = itemAt(index);
    switch (role) {
        case TitleRole:
            return item.title();
        case DescriptionRole:
            return item.description();
        case SelectedRole:
            return rowSelected(*nodeAt(index));
        case LockedRole:
            return item.locked();
        case LatencyRole:
            return latency(item.latency());
        default:
            return {};
    }
}

Qt::ItemFlags NodeListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Lines are enabled but never selectable: which line is selected comes from SelectedRole, not
    // from Qt's selection model.
    Qt::ItemFlags shown = Qt::ItemIsEnabled;
    if (!isHeader(index)) {
        shown |= Qt::ItemNeverHasChildren;
    }
    return shown;
}

}  // namespace tolvex
