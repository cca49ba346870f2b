/*
 * Lets the user choose the connection protocol among three entries, automatic, UDP and TCP. Each
 * entry is a JSON object built from the interface texts and shown as a tappable cell with a radio
 * disc. The cells are built by a timer after kEntriesDelayMs, not in the constructor, so until
 * then refresh() finds no cells and does nothing. A tap hands the cell's entry to the node
 * controller, and every change of the controller rechecks the cell whose type matches the
 * controller's protocol.
 */
#include "ui/pages/protocol_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "controller/node_controller.h"
#include "generated/l10n.h"
#include "model/json_fields.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/check_disc.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace protocol_page_ {
namespace {

constexpr int kRadioSize = 18;

// Every entry from entries() carries title, subTitle and desc as strings, which at() and get()
// require.
QString textOf(const Json& entry, const char* key) {
    return json::fromUtf8(entry.at(key).get<std::string>());
}

QLabel* cellLabel(QWidget* cell, const QString& text, const QString& objectName) {
    auto* label = new LeadingLabel(cell);
    label->setObjectName(objectName);
    label->setText(text);
    return label;
}

}  // namespace
}  // namespace protocol_page_

ProtocolCell::ProtocolCell(const Json& entry, QWidget* parent)
    : TapButton(parent),
      _type(NodeController::protocolTypeOf(entry)),
      _radio(new CheckDisc(colors::kRadioChosen, protocol_page_::kRadioSize, this)) {
    // The disc takes no taps and no focus, so both go to the cell, which is the radio button that
    // accessibility sees.
    _radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    _radio->setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("protocol_%1").arg(_type));
    const QString titleText = protocol_page_::textOf(entry, "title");
    const QString subTitleText = protocol_page_::textOf(entry, "subTitle");
    const QString descText = protocol_page_::textOf(entry, "desc");
    setAccessibleRole(QAccessible::RadioButton);
    setCheckedByOwner();
    setAccessibleName(titleText);
    // Subtitle and description are joined by a line break, or the description stands alone when
    // the subtitle is empty, as it is for TCP.
    setAccessibleDescription(subTitleText.isEmpty() ? descText : subTitleText + u'\n' + descText);
    auto* title = protocol_page_::cellLabel(this, titleText, QStringLiteral("title"));
    auto* subTitle = protocol_page_::cellLabel(this, subTitleText, QStringLiteral("subTitle"));
    auto* desc = protocol_page_::cellLabel(this, descText, QStringLiteral("desc"));
    desc->setWordWrap(true);
    auto* firstLine = new QHBoxLayout;
    firstLine->addWidget(title);
    firstLine->addWidget(subTitle);
    firstLine->addStretch();
    auto* lines = new QVBoxLayout;
    lines->addLayout(firstLine);
    lines->addWidget(desc);
    auto* row = new QHBoxLayout(this);
    row->addLayout(lines, 1);
    row->addWidget(_radio);
    // Runs at once and on each scale change; the captured children and layouts belong to the cell,
    // whose destruction ends the connection.
    followScale(this, [title, subTitle, desc, firstLine, lines, row] {
        QFont bold = MyTextStyle::semiBold(colors::kText, Scale::u(type::kEmphasis)).font();
        bold.setWeight(QFont::Bold);
        title->setFont(bold);
        MyTextStyle::medium(colors::kCaption, Scale::u(type::kCaption)).applyTo(subTitle);
        MyTextStyle::medium(colors::kDescription, Scale::u(type::kCaption)).applyTo(desc);
        firstLine->setSpacing(Scale::px(10));
        lines->setSpacing(Scale::px(8));
        row->setContentsMargins(0, Scale::px(24), 0, Scale::px(24));
    });
}

// The button's checked state and the disc are set together; isChosen() reads the button's.
void ProtocolCell::setChosen(bool chosen) {
    setChecked(chosen);
    _radio->setChecked(chosen);
}

bool ProtocolCell::isChosen() const {
    return isChecked();
}

void ProtocolCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown()) {
        painter.fillRect(rect(), QColor::fromRgba(colors::kDivider));
    }
    painter.setPen(QPen(QColor::fromRgba(colors::kCellBorder), 0.5));
    // A 0.5-wide pen centred 0.25 above the bottom edge lies wholly inside the cell.
    painter.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
    paintFocusRing(painter, rect(), Scale::u(8));
}

ProtocolPage::ProtocolPage(NodeController& nodes, QWidget* parent)
    : SettingSubPage(QStringLiteral("protocolPage"), parent),
      _nodes(nodes),
      _list(new QVBoxLayout) {
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    column()->addLayout(_list);
    column()->addStretch();
    connect(&_nodes, &NodeController::changed, this, &ProtocolPage::refresh);
    QTimer::singleShot(kEntriesDelayMs, this, &ProtocolPage::_showItems);
}

std::vector<Json> ProtocolPage::entries(const S& texts) {
    const auto entry = [](qint64 type, const QString& title, const QString& desc,
                          const QString& subTitle) {
        return Json{{"type", type},
                    {"title", json::toUtf8(title)},
                    {"desc", json::toUtf8(desc)},
                    {"subTitle", json::toUtf8(subTitle)}};
    };
    return {
        entry(0, texts.autoText(), texts.tolvexWillSelectProtocolThatIsMostAppropriateForYour(),
              QStringLiteral("( ") + texts.currents() + QStringLiteral(": UDP )")),
        entry(1, QStringLiteral("UDP"),
              texts.simpleAndFastmaybeUnstableUnderCertainNetworkConditions(),
              QStringLiteral("( ") + texts.recommended() + QStringLiteral(" )")),
        entry(2, QStringLiteral("TCP"),
              texts.theBalanceOfSpeedAndStabilityuniversalForAllNetworks(), QString()),
    };
}

void ProtocolPage::_showItems() {
    _items = entries(pageTexts());
    for (const Json& entry : _items) {
        auto* cell = new ProtocolCell(entry, this);
        // entry is captured by copy, so each cell hands over its own JSON.
        connect(cell, &QAbstractButton::clicked, this, [this, entry] { _nodes.setProtocol(entry); });
        _list->addWidget(cell);
        _cells.push_back(cell);
    }
    // Checks the current protocol's cell now, as refreshes before this found no cells.
    refresh();
}

void ProtocolPage::retranslate() {
    titleBar()->setTitle(pageTexts().protocol());
}

void ProtocolPage::refresh() {
    // With the controller on TCP, type 2, only the third cell is checked; a type outside 0 to 2
    // leaves every cell unchecked.
    const qint64 chosen = NodeController::protocolTypeOf(_nodes.protocol());
    for (ProtocolCell* cell : _cells) {
        cell->setChosen(cell->type() == chosen);
    }
}

}  // namespace tolvex
