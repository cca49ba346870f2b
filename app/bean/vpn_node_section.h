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
    // The name of a section whose area names no country, in every interface language.
    static inline const QString kAutoSelectName = QStringLiteral("Auto Select");
    // The area of the Auto Select node, compared as it is written.
    static inline const QString kAutoArea = QStringLiteral("auto");

    // Whether the list shows the section's rows; every new section is collapsed.
    bool expand = false;
    // The header's latency as it was when the sections were built.
    qint64 bestPing = 0;
    std::vector<SharedNode> nodes;
    SharedNode header;
    QString name;

    // The sections of `nodes`, by area without regard to case, in the order in which each area
    // first occurs. The first node of an area always heads its section and is one of its rows;
    // a later node is a row unless its id is below 0 or its area is "auto". A later node with a
    // strictly lower latency becomes the header unless it is of level 4 or more, or of level 3
    // while `userLevel` is 1 or less; a level-3 header gives way to the next node of its section
    // while `userLevel` is below 2. Names are the country's in `languageCode`, else English,
    // else kAutoSelectName.
    static std::vector<VpnNodeSection> group(const std::vector<SharedNode>& nodes, qint64 userLevel,
                                             const QString& languageCode);
};

}  // namespace tolvex
