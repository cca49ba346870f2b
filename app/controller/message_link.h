#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tolvex {

// Where a message's "Learn More" leads. The session token goes only to the service's own
// pages, and nothing but a web page is opened.
class MessageLink {
public:
    MessageLink() = delete;

    // The address to open for the message's `address`: none unless it is an http or https
    // address with a host. An https address whose host is exactly one of `ownHosts` carries
    // `token` (when one is held) in its query parameter "token", in place of one already there
    // and beside the other parameters; any other address is handed on unchanged.
    static std::optional<QUrl> target(const QString& address, const QString& token,
                                      const QStringList& ownHosts);

    // Opens the message's page in the browser, with the session token where `target` allows
    // it. An address that is no web page opens nothing; the log never quotes the address.
    static void open(const QString& address);
};

}  // namespace tolvex
