/*
 * Tests the message page from the signed-in user's side. Each test signs in a fixed account with a
 * chosen list of messages and shows a new MsgPage for that user. It then checks the list's model,
 * the alert a row opens, the read ids in the global app data, the addresses handed to the platform
 * record and the log. A type-1 message asks with "Learn More" and a cancel button, while a type-0
 * message only shows Ok. The read mark is set as soon as the alert opens, not when it is answered.
 */
#include "ui/pages/msg_page.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "common/product_site.h"
#include "support/ui/page_test_base.h"
#include "ui/pages/message_list.h"

namespace tolvex {
namespace msg_page_test_ {
namespace {

using test::waitUntil;

// Only the id, role and level are given, which is all the message page needs from the account.
const Json kAccount = {{"id", 7}, {"role", "email"}, {"level", 1}};

// Title and content are derived from the id, so message(4, 1) has the title "Title 4" and the
// content "Content of message 4", which the alert tests compare against; an empty url goes out as
// an empty string field.
Json message(qint64 id, qint64 type, const QString& url = {}) {
    return {{"id", id},
            {"title", "Title " + std::to_string(id)},
            {"content", "Content of message " + std::to_string(id)},
            {"type", type},
            {"url", url.toStdString()}};
}

class MsgPageTest : public test::PageTestBase {
protected:
    // Signs in with no device sessions and the given messages, then shows a page built on the
    // signed-in user.
    MsgPage* showMessages(const Json& messages) {
        signIn(kAccount, Json::array(), messages);
        return show(new MsgPage(*_user));
    }
    // visualRect is in viewport coordinates, so the cell's centre is mapped into the window's
    // layers before the click, and the click takes the same path a pointer would.
    void tapRow(const MsgPage& page, int row) {
        const QRect cell = page.list()->visualRect(page.list()->model()->index(row, 0));
        _window->clickAt(page.list()->viewport()->mapTo(&_window->layers, cell.center()));
    }
    // The read state is global app data, so tests preset it before showing the page and read it
    // back after a tap.
    const std::vector<qint64>& readIds() const { return GlobalData::appData().readMsgIds; }
};

TEST_F(MsgPageTest, AnEmptyListShowsOnlyTheNoMessageImage) {
    MsgPage* page = showMessages(Json::array());
    EXPECT_TRUE(find("messageEmpty")->isVisible());
    // With no messages the list itself is hidden, not only left empty.
    EXPECT_FALSE(page->list()->isVisible());
}

TEST_F(MsgPageTest, TheCellsShowTheMessagesInOrderWithTheUnreadMarked) {
    // Presetting id 2 makes the second row read while the first and third stay unread.
    GlobalData::appData().readMsgIds = {2};
    Json untitled = message(3, 0);
    // The third message has neither a title nor an id: its display text is an empty string and it
    // still shows as unread.
    untitled.erase("title");
    untitled.erase("id");
    MsgPage* page = showMessages(Json::array({message(1, 1), message(2, 0), untitled}));
    // The tester checks the model's consistency as it changes and stops the test at the first
    // violation.
    QAbstractItemModelTester tester(page->list()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QAbstractItemModel& model = *page->list()->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(page->list()->isVisible());
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Title 1"));
    EXPECT_EQ(model.index(0, 0).data(MessageListModel::ContentRole).toString(),
              QStringLiteral("Content of message 1"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QString());
    std::vector<bool> unread;
    for (int row = 0; row < 3; ++row) {
        unread.push_back(model.index(row, 0).data(MessageListModel::UnreadRole).toBool());
    }
    EXPECT_EQ(unread, (std::vector<bool>{true, false, true}));
}

// The read mark does not wait for the alert: it is set and the list fetched again at once.
TEST_F(MsgPageTest, ACancelledMessageIsStillMarkedRead) {
    MsgPage* page =
        showMessages(Json::array({message(4, 1, ProductSite::origin() + QStringLiteral("/n"))}));
    // Counting the fetches made so far tells the one the tap sends apart from the first load.
    const qsizetype fetches = requestsTo(kMessages).size();
    tapRow(*page, 0);

    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Title 4"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Content of message 4"));
    EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertOk"))->text(),
              QStringLiteral("Learn More"));
    // Both the read id and the new fetch come while the alert is still open.
    EXPECT_EQ(readIds(), std::vector<qint64>{4});
    EXPECT_TRUE(waitUntil([&] { return requestsTo(kMessages).size() == fetches + 1; }));

    // Cancelling opens nothing and keeps the read mark; the refetched list then shows the row as
    // read.
    answerAlert(false);
    EXPECT_EQ(readIds(), std::vector<qint64>{4});
    EXPECT_TRUE(_platform.record().openedUrls.empty());
    ASSERT_TRUE(waitUntil([page] {
        return !page->list()->model()->index(0, 0).data(MessageListModel::UnreadRole).toBool();
    }));
}

TEST_F(MsgPageTest, LearnMoreOpensTheServicesPageWithTheSessionToken) {
    // An address on the product's own site with a stale token and one extra query item, beside an
    // address on another site.
    const QString own = ProductSite::origin() + QStringLiteral("/promo?token=old&x=1");
    const QString foreign = QStringLiteral("https://example.com/promo?x=1");
    MsgPage* page = showMessages(Json::array({message(1, 1, own), message(2, 1, foreign)}));

    for (const int row : {0, 1}) {
        tapRow(*page, row);
        answerAlert(true);
    }
    const std::vector<QUrl>& opened = _platform.record().openedUrls;
    ASSERT_EQ(opened.size(), 2u);
    // On the own site the token is replaced by the session's kToken while other items such as x=1
    // stay; the other site's address opens unchanged, and the token never reaches the log.
    EXPECT_EQ(opened[0].host(), QUrl(ProductSite::origin()).host());
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("token")), kToken);
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(opened[1], QUrl(foreign));
    EXPECT_EQ(logText().indexOf(kToken), -1);
}

TEST_F(MsgPageTest, AnAddressThatIsNoWebPageOpensNothingAndStaysOutOfTheLog) {
    // A file address: Learn More opens nothing and one warning is logged that leaves the path out.
    MsgPage* page =
        showMessages(Json::array({message(1, 1, QStringLiteral("file:///home/ana/secret"))}));
    tapRow(*page, 0);
    answerAlert(true);
    EXPECT_TRUE(_platform.record().openedUrls.empty());
    EXPECT_EQ(logLines(QStringLiteral("message page")),
              QStringList{QStringLiteral("WARN message page: the address is no web page; "
                                         "nothing opened")});
    EXPECT_EQ(logText().indexOf(QStringLiteral("secret")), -1);
}

TEST_F(MsgPageTest, OtherTypesOpenANoticeWithOneButton) {
    // A type-0 message with a url set still opens nothing, has no cancel button, and is marked
    // read.
    MsgPage* page = showMessages(Json::array({message(5, 0, ProductSite::origin())}));
    tapRow(*page, 0);
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertOk"))->text(),
              QStringLiteral("Ok"));
    EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertCancel")), nullptr);
    answerAlert(true);
    EXPECT_TRUE(_platform.record().openedUrls.empty());
    EXPECT_EQ(readIds(), std::vector<qint64>{5});
}

// From the keyboard the list is one Tab stop, named as the page, that rings the message it is
// on; the arrow keys move along the messages and Return opens one as a tap does, as does a
// screen reader's action on a message.
TEST_F(MsgPageTest, TheKeyboardAndAScreenReaderOpenAMessageAsATapDoes) {
    MsgPage* page = showMessages(Json::array({message(1, 0), message(2, 0)}));
    auto* list = qobject_cast<TapListView*>(page->list());
    ASSERT_NE(list, nullptr);
    // The first Tab from the window lands on the list, whose current row starts at 0.
    QTest::keyClick(_window->layers.windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(spoken->role(), QAccessible::List);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Message Center"));
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Down moves to row 1 and shows the focus ring; Return then opens message 2.
    QTest::keyClick(_window->layers.windowHandle(), Qt::Key_Down);
    EXPECT_TRUE(list->focusRingShown());
    QTest::keyClick(_window->layers.windowHandle(), Qt::Key_Return);
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Title 2"));
    answerAlert(true);
    EXPECT_EQ(readIds(), std::vector<qint64>{2});

    // The screen reader's toggle action on the child named "Title 1" opens that message as a tap
    // does.
    for (int i = 0; i < spoken->childCount(); ++i) {
        QAccessibleInterface* line = spoken->child(i);
        if (line->text(QAccessible::Name) == QStringLiteral("Title 1")) {
            line->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
    }
    alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Title 1"));
    answerAlert(true);
    // Read ids are appended in the order the messages were opened.
    EXPECT_EQ(readIds(), (std::vector<qint64>{2, 1}));
}

}  // namespace
}  // namespace msg_page_test_
}  // namespace tolvex
