/*
 * Checks LinuxLaunchAtLogin, which manages an XDG autostart desktop entry for a named program.
 * setUp fixes the name and program and derives the entry path; enable writes the entry, disable
 * removes it, and desktopEntry builds the file's text. The fixture points XDG_CONFIG_HOME at a
 * temporary folder, so entries land in its autostart subfolder. Failures answer false and leave a
 * log line.
 */
#include "platform/linux_launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

class LinuxLaunchAtLoginTest : public test::LoggedTest {
protected:
    QString autostartEntry() const {
        return _config.path() + QStringLiteral("/autostart/Tolvex.desktop");
    }

    QTemporaryDir _config;
    // Declared after _config, so the folder exists before its path is exported and the variable is
    // restored before the folder is removed.
    test::ScopedEnvironmentVariable _configHome{"XDG_CONFIG_HOME",
                                                QFile::encodeName(_config.path())};
    LinuxLaunchAtLogin _login;
};

TEST_F(LinuxLaunchAtLoginTest, EnableWritesTheAutostartEntryAndDisableRemovesIt) {
    _login.setUp(QStringLiteral("Tolvex"), QStringLiteral("/opt/tolvex/bin/Tolvex"));
    EXPECT_EQ(_login.entryPath(), autostartEntry());
    // No entry exists yet, so isEnabled answers false before the first enable.
    EXPECT_FALSE(_login.isEnabled());

    ASSERT_TRUE(_login.enable());
    EXPECT_TRUE(_login.isEnabled());
    EXPECT_EQ(test::readFile(autostartEntry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tolvex\n"
              "Exec=\"/opt/tolvex/bin/Tolvex\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    // Enabling twice rewrites the same entry.
    EXPECT_TRUE(_login.enable());

    // Disabling removes the file, and disabling again with nothing to remove still answers true.
    EXPECT_TRUE(_login.disable());
    EXPECT_FALSE(QFile::exists(autostartEntry()));
    EXPECT_FALSE(_login.isEnabled());
    EXPECT_TRUE(_login.disable());
}

TEST_F(LinuxLaunchAtLoginTest, TheProgramPathIsQuotedAndEscapedForExec) {
    struct Case {
        const char* path;
        // The Exec value as written: the argument's quoting, then the string escapes.
        const char* exec;
    };
    // Worked example: a double quote first becomes \" inside the quoted argument, then string
    // escaping doubles the backslash to give \\". A backslash ends as four backslashes, a percent
    // sign is doubled so it is not read as a field code, and a newline or tab becomes a literal \n
    // or \t.
    const Case cases[] = {
        {"/opt/My Apps/Tolvex", R"("/opt/My Apps/Tolvex")"},
        {R"(/opt/a"b`c$HOME/Tolvex)", R"("/opt/a\\"b\\`c\\$HOME/Tolvex")"},
        {R"(/opt/back\slash/Tolvex)", R"("/opt/back\\\\slash/Tolvex")"},
        {"/opt/100%/%f/Tolvex", R"("/opt/100%%/%%f/Tolvex")"},
        {"/opt/line\nbreak\tTolvex", R"("/opt/line\nbreak\tTolvex")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray entry =
            LinuxLaunchAtLogin::desktopEntry(QStringLiteral("Tolvex"), QString::fromUtf8(c.path));
        EXPECT_TRUE(entry.contains("\nExec=" + QByteArray(c.exec) + '\n')) << entry.toStdString();
    }
    // The Name value gets string escapes too, so a newline in the app name is written as \n within
    // the single Name line.
    EXPECT_TRUE(LinuxLaunchAtLogin::desktopEntry(QStringLiteral("Tol\nvex"), QStringLiteral("/x"))
                    .contains("\nName=Tol\\nvex\n"));
}

TEST_F(LinuxLaunchAtLoginTest, TheEntryGoesUnderDotConfigWithoutAnAbsoluteConfigHome) {
    // An unset or relative XDG_CONFIG_HOME falls back to .config under the home folder; each
    // iteration's variable is restored when that iteration ends.
    for (const QByteArray& configHome : {QByteArray(), QByteArray("relative/config")}) {
        test::ScopedEnvironmentVariable configured("XDG_CONFIG_HOME", configHome);
        _login.setUp(QStringLiteral("Tolvex"), QStringLiteral("/opt/tolvex/bin/Tolvex"));
        EXPECT_EQ(_login.entryPath(),
                  _home.home() + QStringLiteral("/.config/autostart/Tolvex.desktop"));
    }
}

TEST_F(LinuxLaunchAtLoginTest, TheFileNameKeepsOnlySafeCharactersOfTheAppName) {
    // In this case, only ASCII letters, digits, underscore and hyphen survive, so "../Tol
    // vex/é_1-2" becomes Tolvex_1-2.
    _login.setUp(QStringLiteral("../Tol vex/é_1-2"), QStringLiteral("/opt/tolvex/bin/Tolvex"));
    EXPECT_EQ(_login.entryPath(), _config.path() + QStringLiteral("/autostart/Tolvex_1-2.desktop"));

    // A name with no kept character leaves no file name, and enable then refuses as if setUp had
    // never run.
    _login.setUp(QStringLiteral("../"), QStringLiteral("/opt/tolvex/bin/Tolvex"));
    EXPECT_FALSE(_login.enable());
    EXPECT_TRUE(logText().contains(
        u"launch at login not enabled: the app's name and program were not set up"));
}

TEST_F(LinuxLaunchAtLoginTest, FailuresAnswerFalseAndAreLogged) {
    // Before any setUp there is nothing to write, so enable answers false.
    EXPECT_FALSE(_login.enable());

    // The autostart folder is a file, so nothing can be written into it.
    QFile blocker(_config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // setUp succeeds even though the autostart path is a file; the failure only appears when
    // enable tries to write.
    _login.setUp(QStringLiteral("Tolvex"), QStringLiteral("/opt/tolvex/bin/Tolvex"));
    EXPECT_FALSE(_login.enable());
    EXPECT_FALSE(_login.isEnabled());
    EXPECT_TRUE(logText().contains(QStringLiteral("launch at login not enabled: cannot write ") +
                                   autostartEntry()))
        << logText().toStdString();
}

}  // namespace
}  // namespace tolvex
