#include "controller/message_link.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include "common/product_site.h"

namespace tolvex {
namespace {

const QStringList kOwnHosts = {QStringLiteral("tolvex.com"), QStringLiteral("www.tolvex.com")};
const QString kSessionToken = QStringLiteral("T0k3n");

struct Case {
    const char* address;
    // What is opened; null when nothing is.
    const char* opened;
};

// The token goes only to https pages whose parsed host is one of the service's own, exactly;
// nothing but http(s) is opened.
const Case kCases[] = {
    // Foreign hosts get the address unchanged.
    {"https://example.com/news?id=3", "https://example.com/news?id=3"},
    {"https://example.com/?next=https://tolvex.com",
     "https://example.com/?next=https://tolvex.com"},
    {"https://news.tolvex.com/a", "https://news.tolvex.com/a"},
    {"https://tolvex.com.evil.example/a", "https://tolvex.com.evil.example/a"},
    // The user-info trick: the host is the part after "@".
    {"https://tolvex.com@evil.example/a", "https://tolvex.com@evil.example/a"},
    {"https://tolvex.com:x@evil.example/a?token=keep",
     "https://tolvex.com:x@evil.example/a?token=keep"},
    // Own hosts: added, or put in place of the one there, the other parameters kept.
    {"https://tolvex.com/news?id=3", "https://tolvex.com/news?id=3&token=T0k3n"},
    {"https://www.tolvex.com", "https://www.tolvex.com?token=T0k3n"},
    {"https://tolvex.com/a?token=old&x=1", "https://tolvex.com/a?token=T0k3n&x=1"},
    {"https://tolvex.com/a?token=one&x=1&token=two", "https://tolvex.com/a?token=T0k3n&x=1"},
    {"https://evil.example@tolvex.com/a", "https://evil.example@tolvex.com/a?token=T0k3n"},
    {"HTTPS://TOLVEX.COM/a#top", "https://tolvex.com/a?token=T0k3n#top"},
    // Plain http never carries it.
    {"http://tolvex.com/a", "http://tolvex.com/a"},
    {"http://tolvex.com/a?token=old", "http://tolvex.com/a?token=old"},
    // Not web pages: nothing opens.
    {"", nullptr},
    {"tolvex.com/a", nullptr},
    {"javascript:alert(1)", nullptr},
    {"file:///etc/passwd", nullptr},
    {"ftp://tolvex.com/a", nullptr},
    {"tolvex://open?x=1", nullptr},
    {"https://", nullptr},
    {"https://tolvex.com\\@evil.example/", nullptr},
};

TEST(MessageLinkTest, TheTokenGoesOnlyToTheServicesOwnHttpsPages) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.address);
        const std::optional<QUrl> url =
            MessageLink::target(QString::fromUtf8(c.address), kSessionToken, kOwnHosts);
        if (c.opened == nullptr) {
            EXPECT_FALSE(url.has_value()) << url.value_or(QUrl()).toString().toStdString();
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
        }
    }
}

TEST(MessageLinkTest, TheTokenArrivesAsItIsAndOnlyWhenOneIsHeld) {
    const QString token = QStringLiteral("a+b/c=d&e%f g");
    const std::optional<QUrl> url =
        MessageLink::target(QStringLiteral("https://tolvex.com/a?x=1"), token, kOwnHosts);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(QUrlQuery(*url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    EXPECT_EQ(QUrlQuery(*url).queryItemValue(QStringLiteral("x")), QStringLiteral("1"));

    const std::optional<QUrl> without =
        MessageLink::target(QStringLiteral("https://tolvex.com/a?x=1"), QString(), kOwnHosts);
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(without->toString(), QStringLiteral("https://tolvex.com/a?x=1"));
}

TEST(MessageLinkTest, TheBuildsOwnHostsHoldTheProductSitesHost) {
    const QUrl origin(ProductSite::origin());
    EXPECT_EQ(origin.scheme(), QStringLiteral("https"));
    EXPECT_EQ(origin.path(), QString());
    EXPECT_TRUE(ProductSite::ownWebHosts().contains(origin.host()));
}

}  // namespace
}  // namespace tolvex
