/*
 * Tests the application's error hooks. deliverGuarded wraps the sending of an event to an object
 * whose handler throws once. The test checks that delivery reports false and that an ERROR line
 * names the object, and that the next event still arrives. A second test installs the logger and
 * checks that qCritical messages become ERROR lines while warnings do not.
 */
#include "ui/shell/guarded_application.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "support/logged_test.h"

namespace tolvex {
namespace guarded_application_test_ {
namespace {

// Throws from its handler of the events it is sent.
class Thrower : public QObject {
public:
    // Counts every User event, including the one that threw, since the increment comes before the
    // throw.
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        // Only the first User event throws; the later ones return true.
        if (++handled == 1) {
            throw std::runtime_error("the handler broke");
        }
        return true;
    }
};

class ErrorHookTest : public test::LoggedTest {
protected:
    QStringList errorLines() const {
        QStringList lines;
        for (const QString& line : logText().split(u'\n')) {
            if (line.contains(u"] ERROR ")) {
                // Keeps the text after the first ']', so "[prefix] ERROR x" becomes "ERROR x".
                lines << line.section(u']', 1).trimmed();
            }
        }
        return lines;
    }
};

TEST_F(ErrorHookTest, AnErrorThatEscapesAHandlerIsLoggedAndTheNextEventStillArrives) {
    Thrower thrower;
    thrower.setObjectName(QStringLiteral("thrower"));
    const auto deliver = [&thrower] {
        QEvent event(QEvent::User);
        return deliverGuarded(&thrower,
                              [&] { return QCoreApplication::sendEvent(&thrower, &event); });
    };

    // The thrown error makes the delivery report false rather than escape.
    EXPECT_FALSE(deliver());
    // The handler returned true this time, and delivery reports it.
    EXPECT_TRUE(deliver());
    EXPECT_EQ(thrower.handled, 2);
    EXPECT_EQ(errorLines(), QStringList(QStringLiteral(
                                "ERROR PlatformDispatcher error: the handler broke: in an event "
                                "handler of QObject \"thrower\"")));
}

TEST_F(ErrorHookTest, QtsOwnCriticalMessagesAreLoggedAsErrors) {
    // Installed before the messages, so the hook sees them.
    AppLogger::install();
    qCritical("QPainter::begin: Paint device returned engine == 0");
    // A warning is not an error and must not appear among the lines.
    qWarning("only a warning");
    EXPECT_EQ(
        errorLines(),
        QStringList(QStringLiteral("ERROR QPainter::begin: Paint device returned engine == 0")));
}

}  // namespace
}  // namespace guarded_application_test_
}  // namespace tolvex
