#include "platform/linux_system_opener.h"

#include <chrono>

#include <signal.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// The stand-in opener (tests/fixtures/fake_opener) under the opener's own name, first on
// PATH, so the product's lookup by name finds it.
class LinuxSystemOpenerTest : public test::LoggedTest {
protected:
    void SetUp() override {
        test::LoggedTest::SetUp();
        const QString copy =
            _dir.filePath(QString::fromLatin1(LinuxSystemOpener::defaultProgram()));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(test::fixtures::fakeOpener), copy));
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    }

    QString file(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
    QStringList arguments() const {
        QString text = QString::fromUtf8(test::readFile(file("args")));
        text.chop(1);  // the last argument's NUL
        return text.split(QChar(0));
    }

    QTemporaryDir _dir;
    test::ScopedEnvironmentVariable _path{"PATH",
                                          QFile::encodeName(_dir.path()) + ':' + qgetenv("PATH")};
};

TEST_F(LinuxSystemOpenerTest, OpenPathRunsTheOpenerWithThePathAsItsOneArgumentUntilItEnds) {
    for (const char* path : {"/home/user/Documents/Tolvex_QR.png",
                             "/home/user/My Files/a \"quoted\" $(name) `x`; rm -rf ~",
                             "-not-an-option", "/home/user/Документы/كود.png"}) {
        SCOPED_TRACE(path);
        QFile::remove(file("ended"));
        LinuxSystemOpener opener;
        test::runTask(opener.openPath(QString::fromUtf8(path)));

        EXPECT_EQ(arguments(), QStringList(QString::fromUtf8(path)));
        // Completed only once the opener had exited.
        EXPECT_TRUE(QFile::exists(file("ended")));
    }
}

TEST_F(LinuxSystemOpenerTest, AnOpenerThatDoesNotEndIsNoLongerWaitedForButLeftRunning) {
    QFile mode(file("mode"));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write("hang");
    mode.close();

    pid_t pid = 0;
    {
        LinuxSystemOpener opener(QString::fromLatin1(LinuxSystemOpener::defaultProgram()), 300ms);
        test::runTask(opener.openPath(QStringLiteral("/tmp")));

        // The stand-in writes its pid as it starts, which a busy machine may put after the
        // wait has ended.
        ASSERT_TRUE(test::waitUntil([&] {
            pid = test::readFile(file("pid")).trimmed().toInt();
            return pid > 0;
        }));
        EXPECT_EQ(::kill(pid, 0), 0) << "the opener was stopped";
        EXPECT_TRUE(logText().contains(u"is still running after 300 ms; no longer waiting for it"));
    }
    // The service's end (the app's) lets go of it without stopping it either.
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener was stopped with the service";
    ::kill(pid, SIGKILL);
}

TEST_F(LinuxSystemOpenerTest, AMissingOpenerFailsWithWhatToDo) {
    test::ScopedEnvironmentVariable emptyPath(
        "PATH", QFile::encodeName(_dir.path() + QStringLiteral("/nothing")));
    LinuxSystemOpener opener;
    try {
        test::runTask(opener.openPath(QStringLiteral("/tmp")));
        FAIL() << "no error";
    } catch (const SystemOpenerError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"install it (Debian: xdg-utils)"))
            << e.what();
    }
}

}  // namespace
}  // namespace tolvex
