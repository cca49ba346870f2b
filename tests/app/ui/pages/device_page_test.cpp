#include "ui/pages/device_page.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "generated/app_locale.h"
#include "support/ui/accessible_tree.h"
#include "support/ui/page_test_base.h"
#include "ui/pages/device_list.h"
#include "ui/widget/row_buttons.h"
#include "ui/widget/tap_button.h"

namespace tolvex {
namespace device_page_test_ {
namespace {

using test::StandInJson;
using test::waitUntil;

const Json kAccount = {
    {"id", 7}, {"eid", 9}, {"userNumber", 83125407}, {"role", "email"}, {"level", 1}};

Json session(qint64 eid, const char* name, const char* osType) {
    return {{"createTime", 1741305600000},
            {"device", {{"eid", eid}, {"deviceName", name}, {"osType", osType}}}};
}

const Json kDeviceSessions =
    Json::array({session(5, "Pixel 8", "Android"), session(9, "Ana's Mac", "Macos"),
                 session(6, "Old PC", "windows")});

class DevicePageTest : public test::PageTestBase {
protected:
    DevicePage* showDevices(const Json& sessions) {
        signIn(kAccount, sessions);
        return show(new DevicePage(*_user));
    }
    // The option the list paints row `row` with.
    QStyleOptionViewItem optionOf(const DevicePage& page, int row) const {
        QStyleOptionViewItem option;
        option.initFrom(page.list()->viewport());
        option.rect = page.list()->visualRect(page.list()->model()->index(row, 0));
        return option;
    }
    // Clicks where row `row` paints "Kick Out", through the window.
    void clickKickOut(const DevicePage& page, int row) {
        const QRect button = page.cards()->kickOutRect(optionOf(page, row));
        _window->clickAt(page.list()->viewport()->mapTo(&_window->layers, button.center()));
    }
};

// The delegate keeps one picture per icon: a picture made at each paint read, decoded and scaled
// its file for every card at every paint. A file changed after the first paint shows that: the
// cards still show the picture read then.
TEST_F(DevicePageTest, TheCardsReadEachIconOnceForAllTheirPaints) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("os.png"));
    const auto writeIcon = [&path](QColor colour) {
        QImage icon(128, 128, QImage::Format_RGB32);
        icon.fill(colour);
        ASSERT_TRUE(icon.save(path, "PNG"));
    };
    const auto shows = [](const QImage& image, QColor colour) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    QStandardItemModel model;
    for (int row = 0; row < 2; ++row) {
        auto* card = new QStandardItem(QStringLiteral("Device %1").arg(row));
        card->setData(path, DeviceListModel::OsIconRole);
        card->setData(row == 0, DeviceListModel::OwnDeviceRole);
        model.appendRow(card);
    }
    DeviceCardDelegate delegate;
    const auto paintCards = [&] {
        QImage canvas(400, 400, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        for (int row = 0; row < 2; ++row) {
            QStyleOptionViewItem option;
            option.rect = QRect(0, row * 200, 400, 200);
            delegate.paint(&painter, option, model.index(row, 0));
        }
        painter.end();
        return canvas;
    };
    writeIcon(Qt::red);
    ASSERT_TRUE(shows(paintCards(), Qt::red));
    writeIcon(Qt::blue);
    const QImage again = paintCards();
    EXPECT_TRUE(shows(again, Qt::red));
    EXPECT_FALSE(shows(again, Qt::blue));
}

TEST_F(DevicePageTest, OwnDeviceIsTheOneWithThisInstallationsId) {
    const auto item = [](std::optional<qint64> eid, bool withDevice = true) {
        UserSessionItem session;
        if (withDevice) {
            session.device = SessionDevice{};
            session.device->eid = eid;
        }
        return session;
    };
    EXPECT_TRUE(DeviceListModel::isOwnDevice(item(9), 9));
    EXPECT_FALSE(DeviceListModel::isOwnDevice(item(5), 9));
    EXPECT_FALSE(DeviceListModel::isOwnDevice(item(std::nullopt), 9));
    EXPECT_FALSE(DeviceListModel::isOwnDevice(item(9), std::nullopt));
    // Without an id on either side the two count alike.
    EXPECT_TRUE(DeviceListModel::isOwnDevice(item(std::nullopt), std::nullopt));
    EXPECT_TRUE(DeviceListModel::isOwnDevice(item(std::nullopt, false), std::nullopt));
}

TEST_F(DevicePageTest, OnlyTheExactSystemNamesHaveIcons) {
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {QStringLiteral("iOS"), ":/assets/images/apple-filled.png"},
        {QStringLiteral("Android"), ":/assets/images/android.png"},
        {QStringLiteral("Macos"), ":/assets/images/os_mac.png"},
        {QStringLiteral("Windows"), ":/assets/images/os_windows.png"},
        {QStringLiteral("Linux"), ":/assets/images/os_linux.png"},
        {QStringLiteral("macos"), ""},
        {QStringLiteral("IOS"), ""},
        {QStringLiteral("Macos "), ""},
        {QStringLiteral("HarmonyOS"), ""},
        {QString(), ""},
        {std::nullopt, ""},
    };
    for (const auto& [osType, icon] : cases) {
        SCOPED_TRACE(osType.value_or(QStringLiteral("(none)")).toStdString());
        const QString resource = DeviceListModel::osIcon(osType);
        EXPECT_EQ(resource, QString::fromLatin1(icon));
        if (!resource.isEmpty()) {
            EXPECT_TRUE(QFile::exists(resource));
        }
    }
}

TEST_F(DevicePageTest, TheCardsFollowTheSessionsAndMarkThisDevice) {
    DevicePage* page = showDevices(kDeviceSessions);
    QAbstractItemModelTester tester(page->list()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QAbstractItemModel& model = *page->list()->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(page->list()->isVisible());
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(model.index(0, 0).data(DeviceListModel::OsTypeRole).toString(),
              QStringLiteral("Android"));
    EXPECT_EQ(model.index(0, 0).data(DeviceListModel::LoginDayRole).toString(),
              UserSessionItem::fromJson(kDeviceSessions[0]).getLoginTime());
    EXPECT_EQ(model.index(2, 0).data(DeviceListModel::OsIconRole).toString(), QString());
    std::vector<bool> own;
    for (int row = 0; row < model.rowCount(); ++row) {
        own.push_back(model.index(row, 0).data(DeviceListModel::OwnDeviceRole).toBool());
    }
    EXPECT_EQ(own, (std::vector<bool>{false, true, false}));

    // A kick-out elsewhere arrives with the next fetch.
    _user->setUserSession(UserSession::fromJson({{"list", Json::array({kDeviceSessions[1]})}}));
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(DevicePageTest, KickOutAsksFirstAndSendsOnlyThatDeviceOnOk) {
    DevicePage* page = showDevices(kDeviceSessions);
    answer(kKickOut, Json::object(), "POST");

    // This device's own card has no button to press.
    clickKickOut(*page, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    clickKickOut(*page, 2);
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Tips"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Are you sure you want to Kick out this device?"));
    // "This device" is the one whose card asked: a screen reader hears its name with the alert.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(alert)->text(QAccessible::Description),
              QStringLiteral("Old PC"));
    answerAlert(false);
    // Return cancels, as Esc does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        clickKickOut(*page, 2);
        pressInAlert(key);
    }
    clickKickOut(*page, 0);
    answerAlert(true);

    ASSERT_TRUE(waitUntil([this] { return !requestsTo(kKickOut).isEmpty(); }));
    ASSERT_EQ(requestsTo(kKickOut).size(), 1);
    EXPECT_EQ(requestsTo(kKickOut)[0].jsonBody(), (StandInJson{{"eid", 5}}));
}

// From the keyboard Tab stops at the back arrow and at the "Kick Out" of each other device, in
// the cards' order and never at the list; a kick-out is named so, with its device's name, and
// Space (or a screen reader's press) asks as a click does. After OK has kicked that device out,
// the focus stays in the list, on the kick-out left in its place. The names follow the
// interface language.
TEST_F(DevicePageTest, TheKeyboardReachesEachKickOutAndItsAlert) {
    DevicePage* page = showDevices(kDeviceSessions);
    answer(kKickOut, Json::object(), "POST");
    TapButton* pixel = page->kickOuts()->button(0);
    TapButton* oldPc = page->kickOuts()->button(2);
    ASSERT_NE(pixel, nullptr);
    ASSERT_NE(oldPc, nullptr);
    EXPECT_EQ(page->kickOuts()->button(1), nullptr) << "this device's own card";
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(_window->layers.windowHandle(), key);
        QCoreApplication::processEvents();
    };

    std::vector<QWidget*> stops;
    for (int tab = 0; tab < 3; ++tab) {
        press(Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(stops, (std::vector<QWidget*>{find("back"), pixel, oldPc}));
    ASSERT_EQ(QApplication::focusWidget(), oldPc);
    EXPECT_TRUE(oldPc->focusRingShown());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(oldPc);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Kick Out"));
    EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("Old PC"));

    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Are you sure you want to Kick out this device?"));
    pressInAlert(Qt::Key_Escape);

    press(Qt::Key_Space);
    alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Are you sure you want to Kick out this device?"));
    answer(kSessions, {{"list", Json::array({kDeviceSessions[0], kDeviceSessions[1]})}}, "GET");
    passSessionPause();
    // OK from the keyboard too: a click would end the keyboard's ring.
    const auto* ok = alert->findChild<QAbstractButton*>(QStringLiteral("alertOk"));
    for (int tab = 0; tab < 4 && QApplication::focusWidget() != ok; ++tab) {
        QTest::keyClick(alert->windowHandle(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), ok);
    pressInAlert(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !requestsTo(kKickOut).isEmpty(); }));
    EXPECT_EQ(requestsTo(kKickOut)[0].jsonBody(), (StandInJson{{"eid", 6}}));
    ASSERT_TRUE(waitUntil([page] { return page->list()->model()->rowCount() == 2; }));
    TapButton* left = page->kickOuts()->button(0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(_window->layers.focusWidget(), left);
    // As the platform does once the alert has gone.
    _window->layers.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_window->layers));
    EXPECT_EQ(QApplication::focusWidget(), left);
    EXPECT_TRUE(left->focusRingShown());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(left)->text(QAccessible::Description),
              QStringLiteral("Pixel 8"));

    // Named anew in another language.
    _window->scope.setLocale(AppLocale(QStringLiteral("de")));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&_window->layers, &change);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(left)->text(QAccessible::Name),
              QStringLiteral("Entfernen"));
}

// A screen reader walking the window meets each card as a line of the list, read by its
// device's name, and the "Kick Out" on it as the line's one child; this device's own card has
// none. The buttons lie over the list's viewport, which Qt's own interface of a list does not
// offer, so a walk of the tree missed them although Tab reached them. The lines follow the
// sessions.
TEST_F(DevicePageTest, AScreenReaderMeetsEachCardAndTheKickOutOnIt) {
    DevicePage* page = showDevices(kDeviceSessions);
    const auto expectLines = [page](const std::vector<const char*>& names,
                                    const std::vector<bool>& kickOuts) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->list());
        ASSERT_EQ(list->role(), QAccessible::List);
        EXPECT_TRUE(test::inAccessibleTree(page->list()));
        ASSERT_EQ(list->childCount(), int(names.size()));
        for (int row = 0; row < int(names.size()); ++row) {
            SCOPED_TRACE(names[std::size_t(row)]);
            QAccessibleInterface* line = list->child(row);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->role(), QAccessible::ListItem);
            EXPECT_EQ(line->text(QAccessible::Name), QString::fromUtf8(names[std::size_t(row)]));
            EXPECT_EQ(line->parent(), list);
            TapButton* kickOut = page->kickOuts()->button(row);
            ASSERT_EQ(kickOut != nullptr, kickOuts[std::size_t(row)]);
            ASSERT_EQ(line->childCount(), kickOut != nullptr ? 1 : 0);
            if (kickOut == nullptr) {
                continue;
            }
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(kickOut);
            EXPECT_EQ(line->child(0), spoken);
            EXPECT_EQ(spoken->parent(), line);
            EXPECT_TRUE(test::inAccessibleTree(kickOut));
            const QPoint centre = spoken->rect().center();
            EXPECT_EQ(list->childAt(centre.x(), centre.y()), spoken);
        }
    };
    expectLines({"Pixel 8", "Ana's Mac", "Old PC"}, {true, false, true});
    _user->setUserSession(
        UserSession::fromJson({{"list", Json::array({kDeviceSessions[2], kDeviceSessions[1]})}}));
    // The view lays its rows out, and so places their buttons, on the next turn of the loop.
    QCoreApplication::processEvents();
    expectLines({"Old PC", "Ana's Mac"}, {true, false});
}

TEST_F(DevicePageTest, WithoutDevicesThePageOffersRefresh) {
    DevicePage* page = showDevices(Json::array());
    EXPECT_FALSE(page->list()->isVisible());
    EXPECT_TRUE(find("deviceEmpty")->isVisible());
    EXPECT_EQ(find<QLabel>("deviceEmptyText")->text(),
              QStringLiteral("No device, please refresh and try again"));

    passSessionPause();
    click("deviceRefresh");
    ASSERT_TRUE(waitUntil(
        [this] { return requestsTo(kSessions).size() == 2 && !_user->sessionFetchInFlight(); }));

    // The list comes back with the fetch.
    answer(kSessions, {{"list", kDeviceSessions}}, "GET");
    passSessionPause();
    click("deviceRefresh");
    ASSERT_TRUE(waitUntil([page] { return page->list()->isVisible(); }));
    EXPECT_EQ(page->list()->model()->rowCount(), 3);
}

}  // namespace
}  // namespace device_page_test_
}  // namespace tolvex
