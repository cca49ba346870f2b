/*
 * Places the web view's data in a TolvexWebView folder under the user's documents location.
 */
#include <QDir>
#include <QStandardPaths>

#include "ui/web/web_view_window.h"

namespace tolvex {

QString WebViewWindow::dataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("TolvexWebView"));
}

}  // namespace tolvex
