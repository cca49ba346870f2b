#pragma once

#include <optional>
#include <vector>

#include <QAbstractItemModel>

#include "bean/vpn_node_section.h"
#include "ui/widgets/node_list_item.h"

namespace tolvex {

// The home page's node list as a tree grouped by country: one top-level item per section (its
// header line) and below it one item per node of the section (its rows). Whether a section's
// rows show is the section's own `expand`, which the view follows.
//
// The model holds the sections it was last given, sharing their nodes with the node controller.
// refresh() tells a new node list (new sections: the model resets) from a change of what the
// same lines show (a latency pass, the selection, the account level, a section shown or
// hidden): then only the lines that look different report dataChanged, so a latency result
// repaints the rows it touches and nothing is rebuilt.
class NodeListModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        DescriptionRole = Qt::UserRole + 1,
        SelectedRole,
        LockedRole,
        // The latency the signal bars show; none where the line shows no bars.
        LatencyRole,
        // Headers only: the section has an expand icon, and whether its rows show.
        ExpandableRole,
        ExpandedRole,
    };

    // The lines' own texts in the interface language.
    struct Texts {
        // The name of a section without a country, and the Auto Select node's title.
        QString autoSelect;
        // What a lock means, which assistive technology reads with a locked line's description.
        QString locked;
        bool operator==(const Texts&) const = default;
    };

    explicit NodeListModel(QObject* parent = nullptr);

    void refresh(const std::vector<VpnNodeSection>& sections, const SharedNode& selected,
                 qint64 userLevel, const Texts& texts);

    bool isHeader(const QModelIndex& index) const;
    // The section of a header, or of a row.
    int sectionRow(const QModelIndex& index) const;
    const VpnNodeSection& section(int row) const { return _sections.at(row); }
    // What a tap on the line selects: the header's node, or the row's.
    SharedNode nodeAt(const QModelIndex& index) const;
    NodeSectionHeader headerAt(const QModelIndex& index) const;
    NodeListItem itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // What decides a line's pixels beyond its node's fixed texts.
    struct Look {
        std::optional<qint64> latency;
        bool selected = false;
        bool locked = false;
        bool expanded = false;
        bool operator==(const Look&) const = default;
    };

    bool sameLines(const std::vector<VpnNodeSection>& sections) const;
    // The section's name as the list shows it.
    const QString& shownName(const VpnNodeSection& section) const;
    bool headerSelected(const VpnNodeSection& section) const;
    bool rowSelected(const VpnNode& node) const;
    Look headerLook(const VpnNodeSection& section) const;
    Look rowLook(const VpnNode& node) const;
    // Each section's looks: its header's first, then one per row.
    std::vector<std::vector<Look>> looks() const;
    // Reports the lines whose look differs from what was shown, in runs of neighbours.
    void reportChangedLooks(std::vector<std::vector<Look>> now);

    std::vector<VpnNodeSection> _sections;
    std::vector<std::vector<Look>> _looks;
    SharedNode _selected;
    qint64 _userLevel = 0;
    Texts _texts;
};

}  // namespace tolvex
