/*
 * Checks LinuxUpdater against a StandInBackend that serves its feed over TLS on loopback. Each
 * check first awaits setFeedUrl and then checkForUpdates. A readable feed leads to its https
 * release page being opened through the platform's opener; every refusal or failure opens nothing
 * and leaves a log line. Opened URLs are read back from FakePlatform's record, which keeps
 * growing, so looping tests clear it first.
 */
#include "platform/linux_updater.h"

#include <optional>
#include <vector>

#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/controllers/fake_platform.h"
#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using test::ScriptedReply;
using test::StandInBackend;
using test::StandInJson;

// A feed served over TLS on 127.0.0.1 by a certificate the test trusts, so that every check
// of the certificate stays in force.
class LinuxUpdaterTest : public test::LoggedTest {
protected:
    void SetUp() override {
        test::LoggedTest::SetUp();
        // The loopback certificate is added to the process-wide default SSL configuration, rather
        // than verification being turned off.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(
            QSslCertificate::fromPath(QString::fromUtf8(test::fixtures::loopbackTlsCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
        ASSERT_TRUE(_feed.listenTls(QString::fromUtf8(test::fixtures::loopbackTlsCertificate),
                                    QString::fromUtf8(test::fixtures::loopbackTlsKey)));
    }

    // Sets the feed, checks, and gives what was opened.
    std::vector<QUrl> check(const QString& feedUrl) {
        test::runTask(_updater.setFeedUrl(feedUrl));
        test::runTask(_updater.checkForUpdates());
        // Returns the whole record, so earlier opens stay in it unless the caller clears them.
        return _platform.record().openedUrls;
    }

    QString feedAt(const QByteArray& path) const {
        return _feed.origin() + QString::fromUtf8(path);
    }

    test::FakePlatform _platform;
    // Member order matters here: _updater is built after _platform and takes its opener from
    // Platform::systemOpener().
    LinuxUpdater _updater{Platform::systemOpener()};
    StandInBackend _feed;
};

TEST_F(LinuxUpdaterTest, ACheckReadsTheFeedAndOpensItsReleasePage) {
    const StandInJson feed = {{"version", "1.0.4"},
                              {"releasePage", "https://tolvex.com/download?from=app"},
                              {"notes", "ignored"}};
    _feed.route("/json", {ScriptedReply::json(feed)});
    _feed.route("/text", {ScriptedReply::text(QByteArray::fromStdString(feed.dump()))});

    // The same feed is accepted both as a JSON reply and as plain text, and the query string
    // reaches the server unchanged.
    for (const char* path : {"/json", "/text?channel=stable"}) {
        SCOPED_TRACE(path);
        _platform.record().openedUrls.clear();
        EXPECT_EQ(check(feedAt(path)),
                  std::vector<QUrl>{QUrl(QStringLiteral("https://tolvex.com/download?from=app"))});
    }
    EXPECT_EQ(_feed.requestsTo("/text").value(0).path, "/text?channel=stable");
    EXPECT_TRUE(logText().contains(u"update check: version 1.0.4 is offered"));
}

TEST_F(LinuxUpdaterTest, FeedAddressesThatAreNotHttpsAreRefused) {
    const QString httpFeed = QStringLiteral("http://127.0.0.1:%1/json").arg(_feed.port());
    for (const QString& address :
         {httpFeed, QStringLiteral("ftp://tolvex.com/feed.json"), QStringLiteral("https:feed"),
          QStringLiteral("/feed.json"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        // A good feed first: a refused address must not leave it in place.
        test::runTask(_updater.setFeedUrl(feedAt("/json")));
        EXPECT_TRUE(check(address).empty());
    }
    // No request reached the loopback feed, not even from the plain http address on the very same
    // port.
    EXPECT_TRUE(_feed.requests().isEmpty());
    EXPECT_TRUE(
        logText().contains(u"update feed refused: \"ftp://tolvex.com/feed.json\" is not "
                           u"an https address"));
    EXPECT_TRUE(logText().contains(u"update check skipped: no https update feed is set"));
}

TEST_F(LinuxUpdaterTest, AFeedThatCannotBeReadOrNamesNoHttpsPageOpensNothing) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char16_t* logged;
    };
    // Every case opens nothing, but each is logged differently. An http release page is refused by
    // name. A missing or mistyped field or a non-JSON body is unreadable. Nesting past 512 levels
    // stops at byte 513, a string cut off mid-token reports where parsing broke, and a 404 reports
    // its status.
    const Case cases[] = {
        {"plain http release page",
         ScriptedReply::json({{"version", "1.0.4"}, {"releasePage", "http://tolvex.com/dl"}}),
         u"release page refused: \"http://tolvex.com/dl\" is not an https address"},
        {"no release page", ScriptedReply::json({{"version", "1.0.4"}}), u"is unreadable"},
        {"version not a text",
         ScriptedReply::json({{"version", 104}, {"releasePage", "https://tolvex.com/dl"}}),
         u"is unreadable"},
        {"not JSON", ScriptedReply::text("<html>moved</html>"), u"is unreadable"},
        {"nested far too deep",
         ScriptedReply::text(QByteArray(30'000, '[') + QByteArray(30'000, ']')),
         u"is unreadable (not valid JSON at byte 513: nested deeper than 512 levels)"},
        {"cut off in a token", ScriptedReply::text(R"({"version":"1.0.4","token":"tok-4f1e9c)"),
         u"is unreadable (not valid JSON at byte 39: syntax error while parsing value - invalid "
         u"string: missing closing quote)"},
        {"not found", ScriptedReply::json({{"msg", "gone"}}, 404), u"HTTP status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _feed.route("/feed", {c.reply});
        EXPECT_TRUE(check(feedAt("/feed")).empty());
        EXPECT_TRUE(logText().contains(QStringView(c.logged))) << logText().toStdString();
    }
    // The parse error gives only the position and the reason, so the token's text never reaches
    // the log.
    EXPECT_FALSE(logText().contains(u"tok-4f1e9c"));
}

TEST_F(LinuxUpdaterTest, AnUntrustedCertificateFailsTheCheck) {
    // This server's certificate was not added to the trusted set. The handshake fails before any
    // request is read, so its request list stays empty.
    StandInBackend untrusted;
    ASSERT_TRUE(untrusted.listenTls(QString::fromUtf8(test::fixtures::standInTlsCertificate),
                                    QString::fromUtf8(test::fixtures::standInTlsKey)));
    untrusted.route(
        "/json",
        {ScriptedReply::json({{"version", "1.0.4"}, {"releasePage", "https://tolvex.com/dl"}})});

    EXPECT_TRUE(check(untrusted.origin() + QStringLiteral("/json")).empty());
    EXPECT_TRUE(untrusted.requests().isEmpty());
    EXPECT_TRUE(logText().contains(u"update check failed: bad certificate"))
        << logText().toStdString();
}

}  // namespace
}  // namespace tolvex
