#include "ui/pages/home_page.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "common/localized_texts.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "services/vpn_connection_service.h"
#include "support/backend_paths.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"
#include "support/ui/screenshot.h"
#include "support/ui/test_nodes.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/nav/window_shell.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/widget/elided_text.h"
#include "ui/widget/filled_button.h"
#include "ui/widgets/node_list_model.h"
#include "ui/widgets/node_list_view.h"
#include "ui/widgets/traffic_display.h"
#include "ui/widgets/vpn_status_button.h"

namespace tolvex {

inline void PrintTo(ClashCoreStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

namespace home_page_test_ {
namespace {

using namespace std::chrono_literals;
using test::TestNode;
using test::waitUntil;

// The collapsed sidebar over its strip, dark as the product's.
class SidebarStandIn : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 85, height()), QColor(0xFF2B3340));
    }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// The main window as the home page sees it: 500 x 700 (or another size) with the window's
// layers and the product's shell, a frame of 1, a title bar of 70 design units, the strip of
// 200 design units that the collapsed sidebar covers, and the page in what is left.
class HomeWindow {
public:
    // The page is made before the window shows, so it first lays itself out for the scale of
    // a window of another size, as in the app.
    HomeWindow(LocalizationScope& scope, QSize size) : layers(&scope), shell(layers, scope) {
        auto* frame = new QWidget;
        frame->setAutoFillBackground(true);
        QPalette light = frame->palette();
        light.setColor(QPalette::Window, QColor(0xFFF5F6F7));
        frame->setPalette(light);
        auto* column = new QVBoxLayout(frame);
        column->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        strip = new SidebarStandIn;
        row->addWidget(strip);
        ServiceRegistry& registry = ServiceRegistry::instance();
        page = new HomePage(registry.require<UserController>(), registry.require<NodeController>(),
                            registry.require<CommonController>());
        row->addWidget(page, 1);
        column->addLayout(row, 1);
        const auto scaleFrame = [column, strip = strip] {
            column->setContentsMargins(1, 1 + qRound(Scale::u(70)), 1, 1);
            strip->setFixedWidth(qRound(Scale::u(200)));
        };
        scaleFrame();
        QObject::connect(&Scale::instance(), &Scale::changed, frame, scaleFrame);
        layers.navigator().setRoot(frame);
        layers.resize(size);
        layers.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&layers));
    }

    template <typename T>
    T* find(const char* name) const {
        T* child = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    VpnStatusButton* button() const { return find<VpnStatusButton>("connectButton"); }
    NodeListView* list() const { return find<NodeListView>("nodeList"); }
    NodeListModel* model() const { return list()->nodeModel(); }
    QWidget* upperArea() const { return find<QWidget>("upperArea"); }

    // Draws now whatever waits to be drawn, so that paints counted from here on are those of
    // later changes.
    void drawPending() { layers.repaint(); }
    // Lets the page draw what its changes so far call for, and no more: the window draws every
    // widget that waits in one pass, so once the strip, asked to draw after them, has drawn,
    // so have they.
    void drawDue() {
        QCoreApplication::processEvents();  // the page's refresh, queued for this turn
        PaintCounter stripPaints(strip);
        strip->update();
        EXPECT_TRUE(waitUntil([&] { return stripPaints.paints > 0; }));
    }
    // Clicks `widget` at `at` and lets the page draw what the click changed.
    void click(const QWidget* widget, QPoint at) {
        QTest::mouseClick(layers.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&layers, at));
        QCoreApplication::processEvents();
    }
    // Clicks line `index` of the list `fromStart` points after its leading edge.
    void clickLine(const QModelIndex& index, int fromStart) {
        const QRect line = list()->lineRect(index);
        const int x = page->layoutDirection() == Qt::LeftToRight ? line.left() + fromStart
                                                                 : line.right() - fromStart;
        click(list()->viewport(), QPoint(x, line.center().y()));
    }
    // Clicks the expand icon of section `section`.
    void tapExpandIcon(int section) {
        const QModelIndex header = model()->index(section, 0);
        const QRect icon =
            model()->headerAt(header).expandArea(list()->lineRect(header), page->layoutDirection());
        click(list()->viewport(), icon.center());
    }

    WindowLayers layers;
    WindowShell shell;
    QWidget* strip;
    HomePage* page;
};

// Ten nodes of six areas: the Auto Select node, three of Japan (one of them level 3), two of
// the United States, and one each of Germany, Singapore (failed measurement), the United
// Kingdom (not measured) and an area the country table does not know.
const std::vector<TestNode> kNodes = {
    {-1, QStringLiteral("auto"), 10000, 0, QStringLiteral("Auto")},
    {11, QStringLiteral("jp"), 45, 0, QStringLiteral("Tokyo 01"), QStringLiteral("Gaming")},
    {12, QStringLiteral("jp"), 60, 0, QStringLiteral("Tokyo 02"), QStringLiteral("Streaming")},
    {13, QStringLiteral("JP"), 130, 3, QStringLiteral("Osaka VIP"), QStringLiteral("Premium")},
    {21, QStringLiteral("us"), 180, 0, QStringLiteral("New York")},
    {22, QStringLiteral("us"), 260, 0, QStringLiteral("Los Angeles")},
    {31, QStringLiteral("de"), 320, 0, QStringLiteral("Frankfurt")},
    {41, QStringLiteral("sg"), 10000, 0, QStringLiteral("Singapore")},
    {51, QStringLiteral("gb"), 0, 0, QStringLiteral("London")},
    {61, QStringLiteral("zz"), 90, 0, QStringLiteral("Somewhere")},
};
constexpr int kJapan = 1;
constexpr int kGermany = 3;

class HomePageTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The core's live-speed stream: the test sends each sample.
        ASSERT_TRUE(_core.listen(QHostAddress::LocalHost));
        QObject::connect(&_core, &QWebSocketServer::newConnection, &_core, [this] {
            QWebSocket* peer = _core.nextPendingConnection();
            peer->setParent(&_core);
            _peers.push_back(peer);
            QObject::connect(peer, &QWebSocket::disconnected, &_core,
                             [this, peer] { std::erase(_peers, peer); });
        });
        const QUrl controller(QStringLiteral("http://127.0.0.1:%1").arg(_core.serverPort()));
        _coreController = [controller] { return CoreController{controller, {}}; };
        putServices([this](VpnNode node) -> QCoro::Task<int> {
            co_return static_cast<int>(_measured.value(node.id.value_or(0), node.pingValue));
        });
        putControllers();
        // As the app does: the engine's texts and dates follow the interface language.
        installLocalizedTextHooks();
    }

    void TearDown() override {
        LocalizedTexts::setLookup({});
        LocalizedTexts::setLocaleProvider({});
        if (ServiceRegistry::instance().find<NodeController>()) {
            EXPECT_TRUE(waitUntil([this] { return nodes().settled(); }, 30s));
        }
        _window.reset();
        ControllerTestBase::TearDown();
    }

    HomeWindow& open(QSize size = {500, 700}) {
        _window.emplace(_texts, size);
        return *_window;
    }

    NodeController& nodes() { return *ServiceRegistry::instance().find<NodeController>(); }
    UserController& user() { return *ServiceRegistry::instance().find<UserController>(); }
    CommonController& common() { return *ServiceRegistry::instance().find<CommonController>(); }
    void publish(ClashCoreStatus status) {
        ServiceRegistry::instance().find<VpnConnectionService>()->statusStream()->publish(status);
    }

    // The nodes as a new node list, with `selected` as the selection.
    std::vector<SharedNode> showNodes(int selected = 1) {
        const std::vector<SharedNode> list = test::sharedNodes(kNodes);
        nodes().setNodeList(list);
        nodes().setSelectNode(list.at(selected));
        nodes().initSection();
        QCoreApplication::processEvents();
        return list;
    }

    void sendSample(const char* json) {
        for (QWebSocket* peer : _peers) {
            peer->sendTextMessage(QString::fromLatin1(json));
        }
    }

    void signIn(const char* role, qint64 level, std::optional<QString> email = std::nullopt) {
        UserData account;
        account.role = QString::fromLatin1(role);
        account.level = level;
        account.email = std::move(email);
        // 2031-05-04 10:00 UTC.
        account.expireTime = 1935655200000;
        GlobalData::appData().userData = account;
        user().setUserData(account);
        QCoreApplication::processEvents();
    }

    // A latency pass, which the page has drawn.
    void measure() {
        test::runTask(nodes().ping());
        QCoreApplication::processEvents();
    }

    // The button has arrived at the look of `status`.
    bool settledAt(ClashCoreStatus status) {
        const VpnStatusButton* button = _window->button();
        const bool connecting = status == ClashCoreStatus::connecting;
        const QColor color = QColor::fromRgba(
            status == ClashCoreStatus::connected ? colors::kStop : colors::kAccent);
        return button->fill() == color && button->labelOpacity() == 1 &&
               button->boxWidth() == (connecting ? 300 : 400);
    }

    std::optional<HomeWindow> _window;
    QHash<qint64, qint64> _measured;
    QWebSocketServer _core{QStringLiteral("core"), QWebSocketServer::NonSecureMode};
    std::vector<QWebSocket*> _peers;
};

TEST_F(HomePageTest, TheConnectButtonShowsTheStatus) {
    struct Case {
        ClashCoreStatus status;
        QString text;
        QRgb color;
        int width;
    };
    const Case cases[] = {
        {ClashCoreStatus::disconnected, QStringLiteral("Start Connect"), colors::kAccent, 400},
        {ClashCoreStatus::connecting, QStringLiteral("Connecting"), colors::kAccent, 300},
        {ClashCoreStatus::connected, QStringLiteral("Stop Connect"), colors::kStop, 400},
        {ClashCoreStatus::disconnecting, QStringLiteral("Start Connect"), colors::kAccent, 400},
        {ClashCoreStatus::connecting, QStringLiteral("Connecting"), colors::kAccent, 300},
        {ClashCoreStatus::connectError, QStringLiteral("Start Connect"), colors::kAccent, 400},
        {ClashCoreStatus::none, QStringLiteral("Start Connect"), colors::kAccent, 400},
    };
    // At the design's width the upper area has room for the full 400.
    HomeWindow& window = open({980, 600});
    VpnStatusButton* button = window.button();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.status));
        nodes().setVpnStatus(c.status);
        ASSERT_TRUE(waitUntil([&] { return settledAt(c.status) && button->width() == c.width; }));
        EXPECT_EQ(button->text(), c.text);
        EXPECT_EQ(button->showsSpinner(), c.status == ClashCoreStatus::connecting);
        const QImage grab = button->grab().toImage();
        EXPECT_EQ(grab.pixelColor(grab.width() / 2, 4), QColor::fromRgba(c.color));
    }
}

TEST_F(HomePageTest, TheUpperAreaAndTheButtonKeepToThePageBesideTheCollapsedSidebar) {
    HomeWindow& window = open();
    QWidget* upper = window.upperArea();
    // 800 design units are 408 points in this window, more than the page has.
    ASSERT_GT(qRound(Scale::u(HomePage::kUpperWidth)), window.page->width());
    EXPECT_EQ(upper->geometry(), QRect(0, 0, window.page->width(), upper->height()));
    EXPECT_EQ(upper->height(), qRound(Scale::u(HomePage::kUpperHeight)));

    // The full width is more than the area holds: the button takes what there is.
    const int room = upper->layout()->contentsRect().width();
    ASSERT_LT(room, VpnStatusButton::kFullWidth);
    ASSERT_TRUE(waitUntil([&] { return window.button()->width() == room; }));
    nodes().setVpnStatus(ClashCoreStatus::connecting);
    ASSERT_TRUE(waitUntil([&] { return window.button()->width() == 300; }));
    nodes().setVpnStatus(ClashCoreStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return window.button()->width() == room; }));
}

TEST_F(HomePageTest, APressOnTheButtonIsTheNodeControllersStartOrStop) {
    HomeWindow& window = open();
    window.shell.setPremiumDialogFactory([] { return new QLabel(QStringLiteral("Premium")); });
    // A premium node for a free account: starting opens the premium dialog.
    std::vector<SharedNode> list = showNodes();
    list[1]->level = 2;
    nodes().setVpnStatus(ClashCoreStatus::disconnected);
    window.click(window.button(), window.button()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return window.layers.navigator().dialogCount() == 1; }));
    EXPECT_EQ(nodes().vpnStatus(), ClashCoreStatus::disconnected);
}

// A double-click on the button is one tap: its second press neither stops the connect the
// first one started nor starts again the connection the first one stopped. A click of its own,
// later, taps as ever.
TEST_F(HomePageTest, ADoubleClickOnTheButtonIsOneTap) {
    HomeWindow& window = open();
    showNodes();
    ASSERT_TRUE(waitUntil([&] { return nodes().settled(); }));
    VpnStatusButton* button = window.button();
    QSignalSpy taps(button, &QAbstractButton::clicked);
    const QPoint at = button->mapTo(&window.layers, button->rect().center());
    const auto doubleClick = [&] {
        QTest::mouseClick(window.layers.windowHandle(), Qt::LeftButton, {}, at);
        // QTest keeps two clicks apart by more than a double-click's interval; the second
        // press of a double-click comes a moment after the first release.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(window.layers.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(window.layers.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    using enum ClashCoreStatus;
    for (const ClashCoreStatus shown : {disconnected, connected}) {
        SCOPED_TRACE(::testing::PrintToString(shown));
        publish(shown);
        ASSERT_TRUE(waitUntil([&] { return nodes().vpnStatus() == shown && nodes().settled(); }));
        taps.clear();
        const qsizetype startsBefore = requestsTo(test::backend_paths::kKillSwitch).size();
        doubleClick();
        EXPECT_EQ(taps.count(), 1);
        ASSERT_TRUE(waitUntil([&] { return nodes().settled(); }, 10s));
        // A start asks the kill switch first: once for the one tap, none after a stop.
        EXPECT_EQ(requestsTo(test::backend_paths::kKillSwitch).size() - startsBefore,
                  shown == disconnected ? 1 : 0);
    }
    QTest::mouseClick(window.layers.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(taps.count(), 2);
}

TEST_F(HomePageTest, AGuestSeesTheSignInLinkAndASignedInAccountItsAddress) {
    HomeWindow& window = open();
    auto* line = window.find<ElidedText>("accountLine");
    auto* expiry = window.find<QLabel>("expireLabel");
    auto* expireTime = window.find<ElidedText>("expireTime");
    auto* renewal = window.find<FilledButton>("renewalButton");

    signIn("guest", 0);
    EXPECT_EQ(line->text(), QStringLiteral("Sign In / Sign Up"));
    EXPECT_EQ(expiry->text(), QStringLiteral("Expire Time: "));
    EXPECT_EQ(expireTime->text(), QStringLiteral("Expired"));
    EXPECT_TRUE(renewal->isVisible());
    EXPECT_EQ(renewal->text(), QStringLiteral("Renewal"));
    window.click(line, line->rect().center());
    EXPECT_EQ(CommonController::pageKeys().at(common().pageIndex()), QStringLiteral("login"));
    // From the keyboard as well.
    common().toPage(QStringLiteral("home"));
    EXPECT_TRUE(line->focusPolicy() & Qt::TabFocus);
    line->setFocus(Qt::TabFocusReason);
    QTest::keyClick(line, Qt::Key_Space);
    EXPECT_EQ(CommonController::pageKeys().at(common().pageIndex()), QStringLiteral("login"));

    common().toPage(QStringLiteral("home"));
    signIn("user", 1, QStringLiteral("ann@example.com"));
    EXPECT_EQ(line->text(), QStringLiteral("Email: ann@example.com"));
    EXPECT_FALSE(line->isTappable());
    // Only read: no stop of Tab, and a screen reader reads it as text.
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(line);
    EXPECT_EQ(spoken->role(), QAccessible::StaticText);
    EXPECT_EQ(spoken->text(QAccessible::Name), line->text());
    EXPECT_EQ(expireTime->text(), user().userData().getExpireTime());
    EXPECT_TRUE(expireTime->text().contains(QStringLiteral("2031")));
    EXPECT_TRUE(renewal->isVisible());
    window.click(line, line->rect().center());
    EXPECT_EQ(CommonController::pageKeys().at(common().pageIndex()), QStringLiteral("home"));

    // The pill leads to the top-up page for every account.
    window.click(renewal, renewal->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/web/user/token").isEmpty(); }));
}

TEST_F(HomePageTest, AHeaderTapSelectsItsHeaderNodeAndTheExpandIconShowsTheRows) {
    HomeWindow& window = open();
    const std::vector<SharedNode> list = showNodes(0);
    NodeListModel* model = window.model();
    NodeListView* view = window.list();
    const QModelIndex japan = model->index(kJapan, 0);
    const QModelIndex tokyo2 = model->index(1, 0, japan);
    ASSERT_EQ(model->data(japan).toString(), QStringLiteral("Japan"));

    // The icon shows the rows and selects nothing; again, it hides them.
    window.tapExpandIcon(kJapan);
    EXPECT_TRUE(nodes().sectionList().at(kJapan).expand);
    EXPECT_TRUE(view->isExpanded(japan));
    EXPECT_EQ(model->headerAt(japan).expandIcon(), NodeSectionHeader::kExpandedIcon);
    EXPECT_TRUE(view->viewport()->rect().contains(view->lineRect(tokyo2)));
    EXPECT_EQ(nodes().selectNode(), list[0]);
    window.tapExpandIcon(kJapan);
    EXPECT_FALSE(view->isExpanded(japan));
    EXPECT_TRUE(view->lineRect(tokyo2).isEmpty());

    // Beside the icon, the header selects the best node of its section and connects.
    window.clickLine(japan, 30);
    EXPECT_EQ(nodes().selectNode(), list[1]);
    EXPECT_TRUE(model->data(japan, NodeListModel::SelectedRole).toBool());
    ASSERT_TRUE(waitUntil([&] { return nodes().vpnStatus() != ClashCoreStatus::none; }));

    // A row selects its own node.
    window.tapExpandIcon(kJapan);
    window.clickLine(tokyo2, 30);
    EXPECT_EQ(nodes().selectNode(), list[2]);
    EXPECT_TRUE(model->data(tokyo2, NodeListModel::SelectedRole).toBool());
    EXPECT_FALSE(model->data(model->index(0, 0, japan), NodeListModel::SelectedRole).toBool());
}

// From the keyboard the list is one Tab stop that comes in on the selected node's line and
// rings the line it is on; the arrow keys move along the lines, and towards a line's end (its
// start) open (close) a section as the expand icon does, mirrored right to left. Space and
// Return choose as a click does, the level gates included: a premium node's connection asks
// for the premium, a level-3 node leads to the top-up.
TEST_F(HomePageTest, TheKeyboardChoosesANodeAsAClickDoes) {
    HomeWindow& window = open();
    window.shell.setPremiumDialogFactory([] { return new QLabel(QStringLiteral("Premium")); });
    window.layers.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.layers));
    std::vector<SharedNode> list = showNodes(2);
    list[4]->level = 2;
    NodeListView* view = window.list();
    const NodeListModel* model = window.model();
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();  // the page's refresh of what the key changed
    };
    const auto line = [model](int section, int row = -1) {
        const QModelIndex header = model->index(section, 0);
        return row < 0 ? header : model->index(row, 0, header);
    };
    // The ring's colour on the leading edge of the current line.
    const auto ringed = [view] {
        const QImage shown = view->viewport()->grab().toImage();
        const QRect current = view->lineRect(view->currentIndex());
        return shown.pixelColor(current.left(), current.center().y()) ==
               QColor::fromRgba(colors::kFocusRing);
    };

    window.button()->setFocus(Qt::TabFocusReason);
    for (int tab = 0; tab < 5 && QApplication::focusWidget() != view; ++tab) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), view);
    // Tokyo 02 is chosen, and its section is closed.
    EXPECT_EQ(view->currentIndex(), line(kJapan));
    EXPECT_TRUE(view->focusRingShown());
    EXPECT_TRUE(ringed());

    // The United States' best node is the premium New York.
    press(Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), line(kJapan + 1));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.layers.navigator().dialogCount() == 1; }));
    window.layers.navigator().popIfCan();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));

    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_EQ(nodes().selectNode(), list[6]) << "Germany's Frankfurt";
    ASSERT_TRUE(waitUntil([&] { return nodes().vpnStatus() != ClashCoreStatus::none; }));

    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Right);
    EXPECT_TRUE(nodes().sectionList().at(kJapan).expand);
    EXPECT_TRUE(view->isExpanded(line(kJapan)));
    EXPECT_EQ(nodes().selectNode(), list[6]) << "opening a section chooses nothing";
    press(Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), line(kJapan, 0));
    press(Qt::Key_Space);
    EXPECT_EQ(nodes().selectNode(), list[1]) << "Tokyo 01";
    EXPECT_TRUE(model->data(line(kJapan, 0), NodeListModel::SelectedRole).toBool());

    // Osaka VIP, level 3, for an account of level 0: the top-up, and the choice stays.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/web/user/token").isEmpty(); }));
    EXPECT_EQ(nodes().selectNode(), list[1]);
    // Past the loading toast of the top-up, which holds the focus meanwhile.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));

    // Back to the header, and closed again.
    press(Qt::Key_Left);
    EXPECT_EQ(view->currentIndex(), line(kJapan));
    press(Qt::Key_Left);
    EXPECT_FALSE(view->isExpanded(line(kJapan)));
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_TRUE(ringed());
    test::saveScreenshot(&window.layers, QStringLiteral("home_keyboard_en"));

    // Right to left the keys swap: towards the line's end is to the left.
    common().setLocale(AppLocale(QStringLiteral("ar")));
    showNodes(2);
    ASSERT_TRUE(view->isRightToLeft());
    ASSERT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->currentIndex(), line(kJapan));
    press(Qt::Key_Left);
    EXPECT_TRUE(view->isExpanded(line(kJapan)));
    press(Qt::Key_Left);
    EXPECT_EQ(view->currentIndex(), line(kJapan, 0));
    EXPECT_TRUE(ringed());
    test::saveScreenshot(&window.layers, QStringLiteral("home_keyboard_ar"));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_FALSE(view->isExpanded(line(kJapan)));
}

// A screen reader's action on a line (the one Qt offers for a line of a tree) is a tap: on a
// header it chooses the section's best node, on a row the row's own; nothing stays selected.
TEST_F(HomePageTest, AScreenReadersActionOnALineChoosesItsNode) {
    HomeWindow& window = open();
    const std::vector<SharedNode> list = showNodes(0);
    window.tapExpandIcon(kJapan);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window.list());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->text(QAccessible::Name), QStringLiteral("Server List"));
    const auto act = [tree](const QString& name) {
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* line = tree->child(i);
            if (line->role() == QAccessible::TreeItem && line->text(QAccessible::Name) == name) {
                QAccessibleActionInterface* actions = line->actionInterface();
                ASSERT_NE(actions, nullptr);
                ASSERT_TRUE(actions->actionNames().contains(actions->toggleAction()));
                actions->doAction(actions->toggleAction());
                QCoreApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no line " << name.toStdString();
    };
    act(QStringLiteral("Tokyo 02"));
    EXPECT_EQ(nodes().selectNode(), list[2]);
    act(QStringLiteral("Germany"));
    EXPECT_EQ(nodes().selectNode(), list[6]);
    act(QStringLiteral("Tokyo 01"));
    EXPECT_EQ(nodes().selectNode(), list[1]);
    EXPECT_TRUE(window.list()->selectionModel()->selectedIndexes().isEmpty());
}

// A screen reader reads each line of the list by its title, with its description, and the
// selected node's lines (its row, its section's header) as checked.
TEST_F(HomePageTest, TheListsLinesAreReadWithTheirDescriptionAndTheSelectedOnesChecked) {
    HomeWindow& window = open();
    showNodes(2);
    window.tapExpandIcon(kJapan);
    // Each line's description and whether it is checked, by its name.
    std::map<QString, std::pair<QString, bool>> lines;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.list());
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* line = list->child(i);
        if (line->role() == QAccessible::TreeItem) {
            lines[line->text(QAccessible::Name)] = {line->text(QAccessible::Description),
                                                    bool(line->state().checked)};
        }
    }
    EXPECT_TRUE(lines[QStringLiteral("Japan")].second);
    EXPECT_EQ(lines[QStringLiteral("Tokyo 02")], std::pair(QStringLiteral("Streaming"), true));
    EXPECT_EQ(lines[QStringLiteral("Tokyo 01")], std::pair(QStringLiteral("Gaming"), false));
    EXPECT_FALSE(lines[QStringLiteral("United States")].second);
}

// A screen reader hears a line as focused only while the list holds the focus: a click, which
// leaves the focus where it was, made the tapped line read as focused beside the focused button.
TEST_F(HomePageTest, ALineIsReadAsFocusedOnlyWhileTheListHoldsTheFocus) {
    HomeWindow& window = open();
    window.layers.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.layers));
    showNodes(2);
    NodeListView* view = window.list();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    const auto focusedLines = [list] {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* line = list->child(i);
            if (line->role() == QAccessible::TreeItem && line->state().focused) {
                names.append(line->text(QAccessible::Name));
            }
        }
        return names;
    };
    window.button()->setFocus(Qt::TabFocusReason);
    window.clickLine(window.model()->index(kGermany, 0), 30);
    EXPECT_EQ(nodes().selectNode()->area, QStringLiteral("de"));
    EXPECT_EQ(QApplication::focusWidget(), window.button());
    EXPECT_EQ(focusedLines(), QStringList());

    for (int tab = 0; tab < 5 && QApplication::focusWidget() != view; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(focusedLines(), QStringList{QStringLiteral("Germany")});
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(focusedLines(), QStringList{QStringLiteral("United States")});

    // Away and back: no line is focused meanwhile, and the list comes back to the line it left.
    window.button()->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(focusedLines(), QStringList());
    view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedLines(), QStringList{QStringLiteral("United States")});
}

TEST_F(HomePageTest, ALatencyPassRepaintsTheRowsItTouchesAndASpeedSampleOnlyTheSpeed) {
    HomeWindow& window = open();
    showNodes();
    NodeListView* view = window.list();
    window.tapExpandIcon(kJapan);
    QSignalSpy resets(window.model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(window.model(), &QAbstractItemModel::dataChanged);
    window.drawPending();
    PaintCounter listPaints(view->viewport());

    // A row of a collapsed section: reported, nothing to repaint.
    _measured = {{31, 400}};
    measure();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().parent().row(), kGermany);
    window.drawDue();
    EXPECT_EQ(listPaints.paints, 0);

    // A row on screen: that row.
    _measured = {{12, 75}};
    measure();
    ASSERT_EQ(changes.count(), 2);
    const QModelIndex tokyo2 = changes.at(1).at(0).value<QModelIndex>();
    EXPECT_EQ(tokyo2, changes.at(1).at(1).value<QModelIndex>());
    EXPECT_EQ(window.model()->data(tokyo2, NodeListModel::LatencyRole).toLongLong(), 75);
    ASSERT_TRUE(waitUntil([&] { return listPaints.paints > 0; }));
    EXPECT_EQ(resets.count(), 0);

    // Connected: the live speed shows each sample, and nothing else is drawn again for it.
    auto* traffic = window.find<TrafficDisplay>("trafficDisplay");
    EXPECT_EQ(traffic->uploadText(), QStringLiteral("0.0kb/s"));
    publish(ClashCoreStatus::connected);
    ASSERT_TRUE(
        waitUntil([&] { return !_peers.empty() && settledAt(ClashCoreStatus::connected); }));
    sendSample(R"({"up":1024,"down":4096})");
    ASSERT_TRUE(waitUntil([&] { return traffic->uploadText() == QStringLiteral("0.1kb/s"); }));
    window.drawPending();
    PaintCounter speedPaints(traffic);
    PaintCounter buttonPaints(window.button());
    listPaints.paints = 0;
    changes.clear();
    sendSample(R"({"up":123456,"down":98765432})");
    ASSERT_TRUE(waitUntil([&] { return speedPaints.paints > 0; }));
    EXPECT_EQ(traffic->uploadText(), QStringLiteral("12.3kb/s"));
    EXPECT_EQ(traffic->downloadText(), QStringLiteral("9.9mb/s"));
    // A screen reader reads the speeds as they are when it asks.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(traffic);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::StaticText);
    EXPECT_EQ(spoken->text(QAccessible::Name),
              QStringLiteral("Upload: 12.3kb/s\nDownload: 9.9mb/s"));
    EXPECT_EQ(spoken->childCount(), 0);
    window.drawDue();
    EXPECT_EQ(listPaints.paints, 0);
    EXPECT_EQ(buttonPaints.paints, 0);
    EXPECT_EQ(changes.count(), 0);

    // Disconnected: zero both ways.
    publish(ClashCoreStatus::disconnected);
    ASSERT_TRUE(waitUntil([&] { return traffic->downloadText() == QStringLiteral("0.0kb/s"); }));
    EXPECT_EQ(traffic->uploadText(), QStringLiteral("0.0kb/s"));
}

TEST_F(HomePageTest, TheCurrentServerIsTheSelectedNodesPlace) {
    HomeWindow& window = open();
    auto* place = window.find<ElidedText>("currentServer");
    EXPECT_EQ(window.find<ElidedText>("currentServerLabel")->text(),
              QStringLiteral("Current Server:"));
    struct Case {
        const char* language;
        int node;
        QString shown;
    };
    const Case cases[] = {
        {"en", 0, QStringLiteral("Auto Select")},
        {"en", 1, QStringLiteral("Japan")},
        // A code missing from the country table: no place, while its section is Auto Select (in
        // the interface language).
        {"en", 9, QString()},
        {"de", 0, QStringLiteral("Automatische Auswahl")},
        {"de", 6, QStringLiteral("Deutschland")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        common().setLocale(AppLocale(QString::fromLatin1(c.language)));
        showNodes(c.node);
        EXPECT_EQ(place->text(), c.shown);
    }
    EXPECT_EQ(window.model()->data(window.model()->index(6, 0)).toString(),
              QStringLiteral("Automatische Auswahl"));
}

// A new list without the node in use moves the selection to the list's first node, and nothing
// reconnects: the page goes on naming the server the connection runs, as no longer offered,
// and marks no line of the list as it, until the connection ends.
TEST_F(HomePageTest, WhileConnectedTheCurrentServerIsTheNodeInUseThoughTheListDropsIt) {
    HomeWindow& window = open();
    const std::vector<SharedNode> list = showNodes(6);
    publish(ClashCoreStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return settledAt(ClashCoreStatus::connected); }));
    auto* place = window.find<ElidedText>("currentServer");
    EXPECT_EQ(place->text(), QStringLiteral("Germany"));

    Json withoutGermany = Json::array();
    for (const SharedNode& node : list) {
        if (node->area != QStringLiteral("de")) {
            withoutGermany.push_back(node->toJson());
        }
    }
    answer(test::backend_paths::kNodeList, {{"list", withoutGermany}});
    nodes().getData();
    ASSERT_TRUE(waitUntil([&] { return nodes().selectNode()->id == -1 && nodes().settled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nodes().vpnStatus(), ClashCoreStatus::connected);
    EXPECT_EQ(place->text(), QStringLiteral("Germany \u00B7 No longer offered"));
    const NodeListModel* model = window.model();
    const auto anyLineSelected = [model] {
        for (int section = 0; section < model->rowCount(); ++section) {
            if (model->data(model->index(section, 0), NodeListModel::SelectedRole).toBool()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(anyLineSelected());
    common().setLocale(AppLocale(QStringLiteral("ar")));
    QCoreApplication::processEvents();
    EXPECT_EQ(place->text(), QStringLiteral("ألمانيا \u00B7 لم يعد متاحًا"));

    publish(ClashCoreStatus::disconnected);
    ASSERT_TRUE(waitUntil([&] { return settledAt(ClashCoreStatus::disconnected); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(place->text(), S::of(&_texts).autoSelect());
    EXPECT_TRUE(anyLineSelected());
}

// The page in each status and in a left-to-right, a CJK and a right-to-left language, as
// screenshots to look at; each is checked for parts that leave the page or overlap.
TEST_F(HomePageTest, ScreenshotsInEachStatusAndLanguage) {
    HomeWindow& window = open();
    signIn("user", 1, QStringLiteral("ann.longname@example.com"));
    const char* languages[] = {"en", "ja", "ar"};
    const std::pair<ClashCoreStatus, const char*> statuses[] = {
        {ClashCoreStatus::disconnected, "disconnected"},
        {ClashCoreStatus::connecting, "connecting"},
        {ClashCoreStatus::connected, "connected"}};
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        common().setLocale(AppLocale(QString::fromLatin1(language)));
        showNodes(2);
        window.tapExpandIcon(kJapan);
        for (const auto& [status, label] : statuses) {
            SCOPED_TRACE(label);
            publish(status);
            ASSERT_TRUE(waitUntil([&] { return settledAt(status); }));
            if (status == ClashCoreStatus::connected) {
                ASSERT_TRUE(waitUntil([&] { return !_peers.empty(); }));
                sendSample(R"({"up":2345678,"down":98765432})");
                ASSERT_TRUE(waitUntil([&] {
                    return window.find<TrafficDisplay>("trafficDisplay")->sample().up > 0;
                }));
            }
            // The layouts the new texts asked for.
            QCoreApplication::processEvents();
            const QString name =
                QStringLiteral("home_%1_%2")
                    .arg(QString::fromLatin1(language), QString::fromLatin1(label));
            test::saveScreenshot(&window.layers, name);
            // The upper area's small texts, enlarged.
            test::saveScreenshot(window.upperArea(), name + QStringLiteral("_upper"), 3);

            const QRect page = window.page->rect();
            const QWidget* upper = window.upperArea();
            EXPECT_TRUE(page.contains(upper->geometry()));
            std::vector<const QWidget*> parts;
            for (const QWidget* part : upper->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (part->isVisible()) {
                    EXPECT_TRUE(upper->rect().contains(part->geometry()))
                        << part->objectName().toStdString();
                    for (const QWidget* other : parts) {
                        EXPECT_FALSE(part->geometry().intersects(other->geometry()))
                            << part->objectName().toStdString() << " and "
                            << other->objectName().toStdString();
                    }
                    parts.push_back(part);
                }
            }
            for (const char* text : {"expireTime", "currentServerLabel", "currentServer"}) {
                const auto* shown = window.find<ElidedText>(text);
                EXPECT_EQ(shown->shownText(), shown->text()) << text;
            }
        }
        publish(ClashCoreStatus::disconnected);
    }
}

}  // namespace
}  // namespace home_page_test_
}  // namespace tolvex
