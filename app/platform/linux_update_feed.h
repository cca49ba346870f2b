#pragma once

#include <QString>
#include <QUrl>

#include "common/json.h"

namespace tolvex {

// The update feed that the Linux updater reads: a JSON object that names the newest version
// and the page it is offered on, both required; other keys are ignored.
//
//     {"version": "1.0.4", "releasePage": "https://tolvex.com/download"}
struct UpdateFeed {
    QString version;
    QString releasePage;

    // Throws JsonTypeError when a key is missing or is not a text.
    static UpdateFeed fromJson(const Json& object);
};

// An absolute https address with a host: the only kind the updater reads or opens.
bool isHttpsAddress(const QUrl& url);

}  // namespace tolvex
