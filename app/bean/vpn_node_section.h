#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "model/vpn_node_list.h"

namespace tolvex {

// The node controller, its sections and the latency probe's results all hold the same node
// objects, so a latency written into a node shows wherever that node is listed.
using SharedNode = std::shared_ptr<VpnNode>;

// One country of the home page's node list: its rows, and the node that stands for it in the
// header (tapping the header selects that node).
struct VpnNodeSection {
    // The area of the Auto Select node, compared as it is written.
    static inline const QString kAutoArea = QStringLiteral("auto");

    // Whether the list shows the section's rows; every new section is collapsed.
    bool expand = false;
    // The header's latency as it was when the sections were built.
    qint64 bestPing = 0;
    std::vector<SharedNode> nodes;
    SharedNode header;
    // The country's name; empty where the area names no country (the list shows such a section
    // as Auto Select, in the interface language).
    QString name;

    // The sections of `nodes`, by area without regard to case, in the order in which each area
    // first occurs. The first node of an area always heads its section and is one of its rows;
    // a later node is a row unless its id is below 0 or its area is "auto". A later node with a
    // strictly lower latency becomes the header unless it is of level 4 or more, or of level 3
    // while `userLevel` is 1 or less; a level-3 header gives way to the next node of its section
    // while `userLevel` is below 2. Each section is named by nameOf().
    static std::vector<VpnNodeSection> group(const std::vector<SharedNode>& nodes, qint64 userLevel,
                                             const QString& languageCode);
    // The name of a section headed by `header`: its country's in `languageCode`, else its
    // English one; empty where the area names no country.
    static QString nameOf(const VpnNode& header, const QString& languageCode);
};

}  // namespace tolvex
