/*
 * Tests ClashrustFfi, which loads libclash_ffi.dylib from an ordered list of candidate paths and
 * calls the core's blocking start. load() tries each candidate in turn and passes over a library
 * that lacks an export it needs, such as clash_free_string. When every candidate fails it throws
 * ClashFfiLoadException, naming each path with its own error. setLibraryDirForTesting changes the
 * directory tried first, and TearDown clears it. startBlocking passes the configuration, working
 * directory and log path to the core and returns nullopt on a panic; liveResults checks that each
 * string the core returned was handed back.
 */
#include "channel/clashrust_ffi.h"

#include <stdexcept>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

// Asks the fixture core library how many results it has handed out and not yet had freed; zero
// after a test means every result went back.
int liveResults() {
    void* handle = ::dlopen(test::fixtures::standInCore, RTLD_NOW | RTLD_LOCAL);
    using Count = int32_t (*)();
    return reinterpret_cast<Count>(::dlsym(handle, "stand_in_core_live_results"))();
}

class ClashrustFfiTest : public ::testing::Test {
protected:
    // Clears the override after every test, so a directory set by one test does not change the
    // candidate list of the next.
    void TearDown() override { ClashrustFfi::setLibraryDirForTesting({}); }

    QString dirPath(const QString& name) const { return _dir.filePath(name); }

    QTemporaryDir _dir;
};

TEST_F(ClashrustFfiTest, CandidatesSitAroundTheExecutableAndEndWithTheBareName) {
    const QString exeDir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    // The bare name comes last, so the dynamic loader's own search is tried only after the paths
    // beside the executable.
    const QStringList expected = {
        exeDir + QStringLiteral("/libclash_ffi.dylib"),
        exeDir + QStringLiteral("/lib/libclash_ffi.dylib"),
        exeDir + QStringLiteral("/../Frameworks/libclash_ffi.dylib"),
        QStringLiteral("libclash_ffi.dylib"),
    };
    EXPECT_EQ(ClashrustFfi::candidateLibraryPaths(), expected);

    // With an override, its directory is tried first and the bare name is still last.
    ClashrustFfi::setLibraryDirForTesting(QStringLiteral("/opt/core"));
    EXPECT_EQ(ClashrustFfi::candidateLibraryPaths().first(),
              QStringLiteral("/opt/core/libclash_ffi.dylib"));
    EXPECT_EQ(ClashrustFfi::candidateLibraryPaths().last(), QStringLiteral("libclash_ffi.dylib"));
}

TEST_F(ClashrustFfiTest, NoUsableCandidateNamesEveryPathWithItsOwnFailure) {
    ClashrustFfi::setLibraryDirForTesting(_dir.path());
    const QStringList candidates = ClashrustFfi::candidateLibraryPaths();
    // The temporary directory is empty, so no candidate can open. The message must hold one line
    // per candidate, in list order, each with the loader's own error text.
    try {
        ClashrustFfi::load();
        FAIL() << "load succeeded without a library";
    } catch (const ClashFfiLoadException& e) {
        QString expected =
            QStringLiteral("failed to load libclash_ffi.dylib from any candidate path:");
        for (const QString& path : candidates) {
            expected +=
                u'\n' + path +
                QStringLiteral(": cannot open shared object file: No such file or directory");
        }
        EXPECT_EQ(e.message(), expected);
        // what() puts the class name in front of message(), and toString() returns that same text.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("ClashFfiLoadException: ") + e.message());
        EXPECT_EQ(e.toString(), QString::fromUtf8(e.what()));
    }
}

TEST_F(ClashrustFfiTest, ALibraryWithoutAllThreeExportsIsPassedOver) {
    // A copy without clash_free_string is placed where the first candidate looks. load must reject
    // it rather than use it, and that path's line must name the missing export.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(test::fixtures::standInCoreWithoutFreeString),
                            dirPath(QStringLiteral("libclash_ffi.dylib"))));
    ClashrustFfi::setLibraryDirForTesting(_dir.path());
    try {
        ClashrustFfi::load();
        FAIL() << "a library without clash_free_string was used";
    } catch (const ClashFfiLoadException& e) {
        const QString firstFailure = e.message().split(u'\n').at(1);
        EXPECT_TRUE(firstFailure.startsWith(dirPath(QStringLiteral("libclash_ffi.dylib: "))));
        EXPECT_TRUE(firstFailure.contains(QStringLiteral("clash_free_string")))
            << firstFailure.toStdString();
    }

    // A complete library under lib/, the second candidate, is then chosen, which shows load goes
    // on past a rejected file.
    ASSERT_TRUE(QDir(_dir.path()).mkdir(QStringLiteral("lib")));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(test::fixtures::standInCore),
                            dirPath(QStringLiteral("lib/libclash_ffi.dylib"))));
    EXPECT_EQ(ClashrustFfi::load().libraryPath(),
              dirPath(QStringLiteral("lib/libclash_ffi.dylib")));
}

TEST_F(ClashrustFfiTest, StartBlockingPassesTheTextsInTheCoresOrderAndFreesEachResultOnce) {
    ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
    const ClashrustFfi ffi = ClashrustFfi::load();
    const QString logPath = dirPath(QStringLiteral("clash.log"));
    const QString workDir = dirPath(QStringLiteral("work"));

    struct Case {
        const char* name;
        QString config;
        std::optional<QString> result;
    };
    // Three ways a start can end: a clean exit gives an empty string, a failure gives its text
    // decoded from UTF-8 (the ü checks the decoding), and a panic gives nullopt.
    const Case cases[] = {
        {"clean end", test::standInConfig(Json{{"exit_after_ms", 0}}), QString()},
        {"failure text", test::standInConfig(Json{{"fail", "boom ü"}}), QStringLiteral("boom ü")},
        {"panic", test::standInConfig(Json{{"panic", true}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ffi.startBlocking(c.config, workDir, logPath), c.result);
    }
    // A count of zero after all three cases means each returned string was handed back to the core
    // to be freed.
    EXPECT_EQ(liveResults(), 0);
    // The log went to the log path and the working directory arrived as the working directory.
    EXPECT_TRUE(QString::fromUtf8(test::readFile(logPath))
                    .startsWith(QStringLiteral("stand-in core starting in ") + workDir + u'\n'));
}

TEST_F(ClashrustFfiTest, StartBlockingRefusesTextsTheCoreWouldSeeCutShortOrCouldNotDecode) {
    ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
    const ClashrustFfi ffi = ClashrustFfi::load();
    const QString logPath = dirPath(QStringLiteral("clash.log"));

    // The JSON escape asks the core to fail with a lone surrogate, which has no valid UTF-8 form.
    // startBlocking must throw runtime_error rather than return it, and must still free the
    // result.
    const QString notUtf8 = QStringLiteral(
        R"({"external-controller":"127.0.0.1:0","x-stand-in-core":{"fail":"bad \ud800"}})");
    EXPECT_THROW(ffi.startBlocking(notUtf8, _dir.path(), logPath), std::runtime_error);
    EXPECT_EQ(liveResults(), 0);

    // An embedded NUL would end the C string early, so the core would see only the part before it.
    // startBlocking must throw invalid_argument before calling the core, which the log file that
    // never appears proves.
    const QString withNul =
        test::standInConfig(Json{{"exit_after_ms", 0}}) + QChar(u'\0') + QStringLiteral("tail");
    const QString unusedLog = dirPath(QStringLiteral("unused.log"));
    EXPECT_THROW(ffi.startBlocking(withNul, _dir.path(), unusedLog), std::invalid_argument);
    EXPECT_FALSE(QFile::exists(unusedLog)) << "the core was called with a cut configuration";
    EXPECT_EQ(liveResults(), 0);
}

}  // namespace
}  // namespace tolvex
