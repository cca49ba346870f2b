#pragma once

#include <vector>

#include "common/json.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/widget/tap_button.h"

class QVBoxLayout;

namespace tolvex {

class CheckDisc;
class NodeController;

// One entry of the chooser: its title and subtitle over its description, the radio mark on the
// right, a thin line below. A tap anywhere on it reports clicked(); the page sets it chosen,
// which assistive technology reads as a checked radio button.
class ProtocolCell : public TapButton {
    Q_OBJECT

public:
    ProtocolCell(const Json& entry, QWidget* parent);
    qint64 type() const { return _type; }
    bool isChosen() const;
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 _type;
    CheckDisc* _radio;
};

// The protocol chooser: Auto, UDP and TCP, each with its description, the chosen one's radio
// marked. The entries appear 10 ms after the page opens, in the language of that moment; a tap
// stores the whole entry as the node controller's protocol and the page stays open.
class ProtocolPage : public SettingSubPage {
    Q_OBJECT

public:
    static constexpr int kEntriesDelayMs = 10;

    explicit ProtocolPage(NodeController& nodes, QWidget* parent = nullptr);

    // The three entries, {"type", "title", "desc", "subTitle"} each, with the texts of `texts`.
    static std::vector<Json> entries(const class S& texts);

private:
    void _showItems();
    // The radio marks, from the node controller's protocol.
    void retranslate() override;
    void refresh() override;

    NodeController& _nodes;
    QVBoxLayout* _list;
    std::vector<Json> _items;
    std::vector<ProtocolCell*> _cells;
};

}  // namespace tolvex
