#include "bean/vpn_node_section.h"

#include <QHash>

#include "utils/country_display.h"

namespace tolvex {
namespace {

std::optional<QString> upperArea(const VpnNode& node) {
    return node.area ? std::optional<QString>(node.area->toUpper()) : std::nullopt;
}

// Nodes of level 3 are for accounts above level 1; nothing of level 4 or more may lead.
bool mayLead(const VpnNode& node, qint64 userLevel) {
    return node.level < 3 || (node.level == 3 && userLevel > 1);
}

bool isRow(const VpnNode& node) {
    return node.id.value_or(0) >= 0 && node.area != VpnNodeSection::kAutoArea;
}

VpnNodeSection sectionOf(const SharedNode& node, const QString& languageCode) {
    VpnNodeSection section;
    section.bestPing = node->pingValue;
    section.nodes = {node};
    section.header = node;
    section.name = VpnNodeSection::nameOf(*node, languageCode);
    return section;
}

}  // namespace

QString VpnNodeSection::nameOf(const VpnNode& header, const QString& languageCode) {
    return resolveCountryName(header.area, languageCode).value_or(QString());
}

std::vector<VpnNodeSection> VpnNodeSection::group(const std::vector<SharedNode>& nodes,
                                                  qint64 userLevel, const QString& languageCode) {
    std::vector<VpnNodeSection> sections;
    // Each section by its header's area in capitals (a later header has the same); a node
    // without an area has a section of its own kind. A list of thousands of nodes in hundreds
    // of areas is grouped in one pass.
    QHash<QString, std::size_t> byArea;
    std::optional<std::size_t> withoutArea;
    for (const SharedNode& node : nodes) {
        const std::optional<QString> area = upperArea(*node);
        std::optional<std::size_t> found = withoutArea;
        if (area) {
            const auto known = byArea.constFind(*area);
            found = known == byArea.constEnd() ? std::nullopt : std::optional(*known);
        }
        if (!found) {
            (area ? byArea[*area] : withoutArea.emplace()) = sections.size();
            sections.push_back(sectionOf(node, languageCode));
            continue;
        }
        VpnNodeSection& section = sections[*found];
        if (node->pingValue < section.bestPing && mayLead(*node, userLevel)) {
            section.bestPing = node->pingValue;
            section.header = node;
        }
        if (section.header->level == 3 && userLevel < 2) {
            section.bestPing = node->pingValue;
            section.header = node;
        }
        if (isRow(*node)) {
            section.nodes.push_back(node);
        }
    }
    return sections;
}

}  // namespace tolvex
