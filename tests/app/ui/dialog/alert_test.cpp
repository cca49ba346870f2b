/*
 * Tests the Alert dialog: a click on OK or Cancel emits answered once with true or false, Esc
 * answers false through the asynchronous ask() while its caller carries on, and title and message
 * from outside are shown as plain text. Each case opens the alert over a page the fixture has
 * already shown, and openAlert finds the alert as the application's active modal widget.
 */
#include "ui/dialog/alert.h"

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace alert_test_ {
namespace {

// Both an OK and a Cancel label are set, so both buttons exist for the cases to click.
const AlertText kDeleteAccount{.title = QStringLiteral("Tips"),
                               .message = QStringLiteral("Are you sure?"),
                               .okLabel = QStringLiteral("Ok"),
                               .cancelLabel = QStringLiteral("Cancel")};

class AlertTest : public ::testing::Test {
protected:
    // The page is shown before any alert opens, so the alert has a visible parent to sit over.
    AlertTest() {
        page.resize(300, 200);
        page.show();
    }

    // Yields null when no modal widget is active or the active one is not an Alert, so callers
    // assert before using it.
    static Alert* openAlert() { return qobject_cast<Alert*>(QApplication::activeModalWidget()); }

    QWidget page;
};

TEST_F(AlertTest, TheAnswerIsTrueOnlyForOk) {
    struct Case {
        const char* button;
        bool answer;
    };
    // Each pass opens a fresh alert, so the spy counts only that alert's answers.
    for (const Case c : {Case{"alertOk", true}, Case{"alertCancel", false}}) {
        SCOPED_TRACE(c.button);
        Alert* alert = Alert::open(&page, kDeleteAccount);
        QSignalSpy answers(alert, &Alert::answered);
        QTest::mouseClick(alert->findChild<QAbstractButton*>(QString::fromLatin1(c.button)),
                          Qt::LeftButton);
        // One click, one answer: a second emission would make the size 2.
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers.front().front().toBool(), c.answer);
    }
}

TEST_F(AlertTest, EscAnswersFalseWithoutANestedLoop) {
    std::optional<bool> answer;
    // The lambda writes into the optional, which stays empty until the alert has answered.
    QCoro::connect(Alert::ask(&page, kDeleteAccount), &page, [&answer](bool ok) { answer = ok; });
    // ask() has returned to us with the alert open: nothing waits inside it.
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(answer.has_value());

    QTest::keyClick(alert, Qt::Key_Escape);
    // The answer reaches the lambda only through the event loop after Esc, so it is polled for.
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
}

TEST_F(AlertTest, TitleAndMessageFromTheBackendShowAsTyped) {
    // Markup and a link that would render as rich text if the label read them as such.
    const QString message = QStringLiteral("<a href=\"https://x.example\">Learn</a> <b>more</b>");
    Alert* alert = Alert::open(&page, {.title = QStringLiteral("<i>News</i>"),
                                       .message = message,
                                       .okLabel = QStringLiteral("Ok")});
    int shown = 0;
    // Labels are matched by their text, and shown counts the matches, so both title and message
    // must be found.
    for (auto* label : alert->findChildren<QLabel*>()) {
        if (label->text() == message || label->text() == QStringLiteral("<i>News</i>")) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace alert_test_
}  // namespace tolvex
