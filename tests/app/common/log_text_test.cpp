#include "common/log_text.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tolvex {
namespace {

struct Case {
    const char* name;
    QString text;
    QString expected;
};

void expectEachCleaned(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logSafeText(c.text), c.expected);
    }
}

TEST(LogTextTest, AddressesLoseTheirSecretPartsAndSecretValuesAreMasked) {
    expectEachCleaned({
        {"Qt's warning of an address it could not open",
         QStringLiteral("Unable to detect a web browser to launch "
                        "'https://news.example/news/asia?token=s3cr3t&lang=en'"),
         QStringLiteral("Unable to detect a web browser to launch "
                        "'https://news.example/news/asia'")},
        {"user info and fragment",
         QStringLiteral("GET https://ann:pw@api.example:8443/v1/user#code=s3cr3t done"),
         QStringLiteral("GET https://api.example:8443/v1/user done")},
        {"several addresses, each on its own",
         QStringLiteral("from http://a.example/x?k=1 to myapp://cb?code=s3cr3t."),
         QStringLiteral("from http://a.example/x to myapp://cb")},
        {"a query without an address", QStringLiteral("/v1/message?uid=7&token=s3cr3t&page=2"),
         QStringLiteral("/v1/message?uid=7&token=***&page=2")},
        {"JSON text", QStringLiteral(R"({"token":"s3cr3t","id":7,"password": "hunter2"})"),
         QStringLiteral(R"({"token":"***","id":7,"password": "***"})")},
        {"node credentials", QStringLiteral(R"({"uuid":"0b8f","auth-str":"s3cr3t","psk":"k"})"),
         QStringLiteral(R"({"uuid":"***","auth-str":"***","psk":"***"})")},
        {"a header in an error page",
         QStringLiteral("echo: Authorization: Bearer s3cr3t.tok; Host: api.example"),
         QStringLiteral("echo: Authorization: Bearer ***; Host: api.example")},
        {"a credential without its header's name",
         QStringLiteral("sent Bearer s3cr3t-tok and Basic plan"),
         QStringLiteral("sent Bearer *** and Basic plan")},
        {"keys that hold a secret's name", QStringLiteral("access_token=s3cr3t, clientSecret: x1"),
         QStringLiteral("access_token=***, clientSecret: ***")},
        {"a value cut off inside its quotes", QStringLiteral(R"({"id":1,"token":"s3cr3)"),
         QStringLiteral(R"({"id":1,"token":"***)")},
        {"the app's own lines stay as they are",
         QStringLiteral("[HTTP] POST request failed: /v1/user/login: bad response on POST "
                        "https://api.example/v1/user/login: HTTP status 500; retry 2 of 3"),
         QStringLiteral("[HTTP] POST request failed: /v1/user/login: bad response on POST "
                        "https://api.example/v1/user/login: HTTP status 500; retry 2 of 3")},
        {"prose that names a secret without a value",
         QStringLiteral("Received 401 Unauthorized, clearing token"),
         QStringLiteral("Received 401 Unauthorized, clearing token")},
    });
}

TEST(LogTextTest, ControlCharactersAndLineBreaksAreEscaped) {
    expectEachCleaned({
        {"a forged line",
         QStringLiteral("version 2.0\n[2025-03-07T14:05:09.123] INFO VPN started successfully"),
         QStringLiteral("version 2.0\\n[2025-03-07T14:05:09.123] INFO VPN started successfully")},
        {"carriage return and tab", QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {"escape and NUL",
         QStringLiteral("a") + QChar(0x1B) + QStringLiteral("[2J") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("a\\u001B[2J\\u0000b")},
        {"C1 and Unicode line breaks",
         QStringLiteral("a") + QChar(0x85) + QChar(0x2028) + QChar(0x2029) + QStringLiteral("b"),
         QStringLiteral("a\\u0085\\u2028\\u2029b")},
        {"an address ends at a line break", QStringLiteral("https://a.example/p\n?token=s3cr3t"),
         QStringLiteral("https://a.example/p\\n?token=***")},
        {"other scripts stay", QStringLiteral("Grüße 日本 😀"), QStringLiteral("Grüße 日本 😀")},
    });
}

}  // namespace
}  // namespace tolvex
