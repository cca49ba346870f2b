/*
 * Enables, disables and checks launch at login through an XDG autostart desktop entry. setUp()
 * only stores the name and program, so it must come first. entryPath() derives the file path from
 * the name on every call. enable() writes the text from desktopEntry() through QSaveFile,
 * disable() removes the file, and isEnabled() tests whether it exists.
 */
#include "platform/linux_launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/app_logger.h"

namespace tolvex {
namespace {

QString configHome() {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules ask, and ~/.config is
    // used instead.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) {
        return configured;
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

QString fileNameFor(const QString& appName) {
    QString name;
    for (const QChar c : appName) {
        // Only ASCII letters, digits, '-' and '_' survive, so the name can add no separators or
        // dots: "My App/2" becomes "MyApp2", and "Ω." becomes empty.
        if ((c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_') {
            name += c;
        }
    }
    return name;
}

// The escapes of every string value, the last layer written and the first read. The
// backslash goes first, so the escapes added after it stay single.
QString escapedValue(QString text) {
    // Example: the path a"b leaves quotedArgument as "a\"b" and leaves here as "a\\"b", so a
    // reader that undoes this layer first gets the quoted form back.
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\r', QStringLiteral("\\r"));
}

// One argument of Exec: always in double quotes, where '"', '`', '$' and '\' take a backslash;
// '%' is doubled because Exec expands field codes.
QString quotedArgument(const QString& argument) {
    // Spaces need no escape inside the quotes: /opt/My App/run%u becomes "/opt/My App/run%%u".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    return quoted + u'"';
}

}  // namespace

void LinuxLaunchAtLogin::setUp(const QString& appName, const QString& appPath) {
    _appName = appName;
    _appPath = appPath;
}

QString LinuxLaunchAtLogin::entryPath() const {
    const QString name = fileNameFor(_appName);
    // An empty name gives no path, which enable, disable and isEnabled all treat as not set up.
    if (name.isEmpty()) {
        return {};
    }
    return configHome() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

QByteArray LinuxLaunchAtLogin::desktopEntry(const QString& appName, const QString& appPath) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=%1\n"
                             "Exec=%2\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapedValue(appName), escapedValue(quotedArgument(appPath)));
    return text.toUtf8();
}

bool LinuxLaunchAtLogin::enable() {
    const QString path = entryPath();
    // The program is required only here; disable and isEnabled need just the name.
    if (path.isEmpty() || _appPath.isEmpty()) {
        AppLogger::warn(QStringLiteral(
            "launch at login not enabled: the app's name and program were not set up"));
        return false;
    }
    const QString folder = QFileInfo(path).path();
    QSaveFile file(path);
    // mkpath creates the autostart folder and any missing parents; commit() puts the finished file
    // in place, so a failure leaves an earlier entry untouched.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(desktopEntry(_appName, _appPath)) < 0 || !file.commit()) {
        AppLogger::warn(QStringLiteral("launch at login not enabled: cannot write %1 (%2)")
                            .arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool LinuxLaunchAtLogin::disable() {
    const QString path = entryPath();
    if (path.isEmpty()) {
        AppLogger::warn(QStringLiteral(
            "launch at login not disabled: the app's name and program were not set up"));
        return false;
    }
    QFile file(path);
    // An entry that is already absent counts as disabled and returns true.
    if (file.exists() && !file.remove()) {
        AppLogger::warn(QStringLiteral("launch at login not disabled: cannot remove %1 (%2)")
                            .arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool LinuxLaunchAtLogin::isEnabled() const {
    const QString path = entryPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

}  // namespace tolvex
