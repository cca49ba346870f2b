/*
 * Checks the application logger's file contract. init makes a private folder and file under
 * ClashCoreConst::logPath() and appends a first line, and each entry becomes one line of
 * timestamp, level, optional module tag and message, timed by an injected clock. Other tests cover
 * rotation to a ".1" file at kMaxFileBytes counted in UTF-8 bytes, the Qt message handler that
 * install chains in, and secrets stripped from Qt's messages. They also cover permissions
 * tightened on an existing log, links refused, a stderr notice when writes fail, and escaped line
 * breaks. Each test runs in UTC with a fresh runtime dir.
 */
#include "common/app_logger.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "common/clash_const.h"
#include "common/held_secrets.h"
#include "common/private_files.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using std::chrono::microseconds;
using std::chrono::system_clock;

// Builds a fixed instant at 14:05:09 UTC plus ms milliseconds and extraMicros microseconds.
// at(123, 456) is stamped .123456 and at(5, 7) .005007, but at(123, 0) only .123, as the expected
// lines below show.
system_clock::time_point at(int ms, int extraMicros) {
    const QDateTime t(QDate(2025, 3, 7), QTime(14, 5, 9, ms), QTimeZone::utc());
    return system_clock::time_point(microseconds(t.toMSecsSinceEpoch() * 1000 + extraMicros));
}

class AppLoggerTest : public ::testing::Test {
protected:
    // TZ is set to UTC and tzset called so stamps do not depend on the machine's zone. The clock
    // hook returns _now, which a test may move before writing.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        _home.useAsRuntimeDir();
        AppLogger::setClockForTesting([this] { return _now; });
    }
    // Undoes the global state SetUp and the test changed: the open log, the clock hook and
    // ClashCoreConst's paths, so nothing crosses into the next test.
    void TearDown() override {
        AppLogger::closeForTesting();
        AppLogger::setClockForTesting({});
        ClashCoreConst::resetForTesting();
    }

    QString logFile() const { return ClashCoreConst::logPath() + QStringLiteral("/app.log"); }
    QString logText() const { return QString::fromUtf8(test::readFile(logFile())); }
    static qint64 fileSize(const QString& path) { return QFile(path).size(); }

    test::TempHome _home;
    system_clock::time_point _now = at(123, 456);
};

// init's own line at the default clock value: 29 bytes of bracketed stamp and a blank, then "INFO
// " and the text, 57 bytes in all.
constexpr const char* kInitLine = "[2025-03-07T14:05:09.123456] INFO app logger initialized\n";

TEST_F(AppLoggerTest, InitCreatesPrivateFolderAndFileAndWritesFirstLine) {
    ASSERT_TRUE(AppLogger::init());
    EXPECT_EQ(logText(), QString::fromLatin1(kInitLine));

    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat(QFile::encodeName(ClashCoreConst::logPath()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(logFile()).constData(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// A line written before init is dropped, not buffered. A second init appends to the existing file,
// so its first line appears twice.
TEST_F(AppLoggerTest, EntriesBeforeInitAreDroppedAndEarlierContentIsKept) {
    AppLogger::info(QStringLiteral("too early"));
    ASSERT_TRUE(AppLogger::init());
    AppLogger::closeForTesting();
    ASSERT_TRUE(AppLogger::init());
    EXPECT_EQ(logText(), QString::fromLatin1(kInitLine) + QString::fromLatin1(kInitLine));
}

TEST_F(AppLoggerTest, LineFormats) {
    ASSERT_TRUE(AppLogger::init());
    struct Case {
        std::function<void()> write;
        system_clock::time_point when;
        QString expected;
    };
    const QString stamp = QStringLiteral("[2025-03-07T14:05:09.123] ");
    const Case cases[] = {
        {[] { AppLogger::info(QStringLiteral("plain")); }, at(123, 0),
         stamp + QStringLiteral("INFO plain\n")},
        {[] { AppLogger::warn(QStringLiteral("careful")); }, at(5, 7),
         QStringLiteral("[2025-03-07T14:05:09.005007] WARN careful\n")},
        {[] { AppLogger::error(QStringLiteral("just a message")); }, at(123, 0),
         stamp + QStringLiteral("ERROR just a message\n")},
        {[] {
             AppLogger::error(QStringLiteral("saveAppData failed"), QStringLiteral("disk full"),
                              QStringLiteral("#0 save\n#1 main"));
         },
         at(123, 0),
         stamp + QStringLiteral("ERROR saveAppData failed: disk full\n#0 save\n#1 main\n")},
        {[] { AppLogger::httpError(QStringLiteral("x"), QStringLiteral("timed out")); }, at(123, 0),
         stamp + QStringLiteral("ERROR [HTTP] x: timed out\n")},
        {[] { AppLogger::core(QStringLiteral("a core message"), AppLogLevel::warn); }, at(123, 0),
         stamp + QStringLiteral("WARN [CORE] a core message\n")},
        {[] {
             AppLogger::logModuleError(LogModule::proxy, QStringLiteral("apply failed"),
                                       std::nullopt, QStringLiteral("#0 apply"));
         },
         at(123, 0), stamp + QStringLiteral("ERROR [PROXY] apply failed\n#0 apply\n")},
        {[] { AppLogger::info(QStringLiteral("Grüße 日本")); }, at(123, 0),
         stamp + QStringLiteral("INFO Grüße 日本\n")},
    };
    // Each case moves the clock, writes, and compares only the bytes added since the file's
    // previous size. An error with both text and trace becomes "message: text" followed by the
    // trace's lines; with no text, only the trace follows.
    for (const Case& c : cases) {
        const qint64 before = fileSize(logFile());
        _now = c.when;
        c.write();
        const QByteArray written = test::readFile(logFile()).mid(before);
        EXPECT_EQ(QString::fromUtf8(written), c.expected);
    }
}

// Debug entries are dropped whichever writer sends them, so neither hidden line may appear. Every
// module writer and its error twin adds its uppercase tag in brackets.
TEST_F(AppLoggerTest, ModuleWritersTagTheirModuleAndDebugIsDropped) {
    ASSERT_TRUE(AppLogger::init());
    const qint64 before = fileSize(logFile());
    _now = at(123, 0);
    AppLogger::ui(QStringLiteral("u"));
    AppLogger::http(QStringLiteral("h"));
    AppLogger::proxy(QStringLiteral("p"));
    AppLogger::traffic(QStringLiteral("t"));
    AppLogger::vpn(QStringLiteral("v"));
    AppLogger::core(QStringLiteral("c"));
    AppLogger::ui(QStringLiteral("hidden"), AppLogLevel::debug);
    AppLogger::logModule(LogModule::vpn, AppLogLevel::debug, QStringLiteral("hidden too"));
    AppLogger::trafficError(QStringLiteral("te"), QStringLiteral("e"));
    AppLogger::vpnError(QStringLiteral("ve"), QStringLiteral("e"));
    AppLogger::proxyError(QStringLiteral("pe"), QStringLiteral("e"));
    AppLogger::coreError(QStringLiteral("ce"), QStringLiteral("e"));

    const QString s = QStringLiteral("[2025-03-07T14:05:09.123] ");
    EXPECT_EQ(QString::fromUtf8(test::readFile(logFile()).mid(before)),
              s + QStringLiteral("INFO [UI] u\n") + s + QStringLiteral("INFO [HTTP] h\n") + s +
                  QStringLiteral("INFO [PROXY] p\n") + s + QStringLiteral("INFO [TRAFFIC] t\n") +
                  s + QStringLiteral("INFO [VPN] v\n") + s + QStringLiteral("INFO [CORE] c\n") + s +
                  QStringLiteral("ERROR [TRAFFIC] te: e\n") + s +
                  QStringLiteral("ERROR [VPN] ve: e\n") + s +
                  QStringLiteral("ERROR [PROXY] pe: e\n") + s +
                  QStringLiteral("ERROR [CORE] ce: e\n"));
}

// Enum values print as the type name and value joined by a dot.
TEST(AppLoggerNamesTest, TextForms) {
    EXPECT_EQ(toString(AppLogLevel::warn), QStringLiteral("AppLogLevel.warn"));
    EXPECT_EQ(toString(LogModule::traffic), QStringLiteral("LogModule.traffic"));
}

// The line each entry below writes: "[2025-03-07T14:05:09.123456] INFO " + message + "\n".
constexpr qint64 kPrefixBytes = 34;

// The log starts kMaxFileBytes - 200 bytes long, sparse so no data is written, and a .1 file
// already exists. After init's 57-byte line, room is 143. A message of 108 characters makes a line
// of 34 + 108 + 1 = 143 bytes, filling the file exactly without rotation. The next line would pass
// the limit, so the full file replaces the old .1 and the line starts a fresh log.
TEST_F(AppLoggerTest, RotatesOnlyWhenTheLimitWouldBePassed) {
    // A sparse file just under the limit, as an earlier run would have left it.
    ASSERT_TRUE(ensurePrivateDir(ClashCoreConst::logPath()));
    QFile existing(logFile());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    ASSERT_TRUE(existing.resize(AppLogger::kMaxFileBytes - 200));
    // Owner-only, as init wants them, so init adds no tightening notice that would change the
    // room.
    ASSERT_TRUE(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    existing.close();
    QFile older(logFile() + QStringLiteral(".1"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older content");
    older.close();

    ASSERT_TRUE(AppLogger::init());
    const qint64 room = AppLogger::kMaxFileBytes - fileSize(logFile());
    ASSERT_GT(room, kPrefixBytes + 1);

    // Exactly fills the file to the limit: no rotation.
    AppLogger::info(QString(room - kPrefixBytes - 1, u'a'));
    EXPECT_EQ(fileSize(logFile()), AppLogger::kMaxFileBytes);
    EXPECT_EQ(test::readFile(logFile() + QStringLiteral(".1")), QByteArray("older content"));

    // One byte more than fits: the old file moves aside and the line begins the new one.
    AppLogger::info(QStringLiteral("next"));
    EXPECT_EQ(fileSize(logFile() + QStringLiteral(".1")), AppLogger::kMaxFileBytes);
    EXPECT_EQ(test::readFile(logFile()), QByteArray("[2025-03-07T14:05:09.123456] INFO next\n"));
}

// The log is enlarged to kMaxFileBytes - 100 and reopened, so with init's 57-byte line room is 43.
// The message is 7 a's and an é: 8 characters but 9 UTF-8 bytes. Its line is 34 + 9 + 1 = 44
// bytes, one past the room, where counting characters would have let it fit.
TEST_F(AppLoggerTest, RotationCountsUtf8Bytes) {
    ASSERT_TRUE(AppLogger::init());
    QFile current(logFile());
    ASSERT_TRUE(current.resize(AppLogger::kMaxFileBytes - 100));
    AppLogger::closeForTesting();
    ASSERT_TRUE(AppLogger::init());
    const qint64 room = AppLogger::kMaxFileBytes - fileSize(logFile());

    // As many characters as there is room for, but one byte more in UTF-8 ("é" is two bytes).
    QString message(room - kPrefixBytes - 2, u'a');
    message.append(QChar(0x00E9));
    AppLogger::info(message);
    EXPECT_TRUE(QFile::exists(logFile() + QStringLiteral(".1")));
    EXPECT_EQ(fileSize(logFile()), room + 1);
}

// With room 43 after init, the 48-byte "after removal" line needs a rotation. The log was deleted
// underneath the open logger, so nothing is moved to .1 and the line starts a new file at the
// log's path.
TEST_F(AppLoggerTest, LogFileRemovedFromOutsideIsBegunAnewAtRotation) {
    ASSERT_TRUE(AppLogger::init());
    QFile current(logFile());
    ASSERT_TRUE(current.resize(AppLogger::kMaxFileBytes - 100));
    AppLogger::closeForTesting();
    ASSERT_TRUE(AppLogger::init());  // its own line still fits; the next one does not
    ASSERT_TRUE(QFile::remove(logFile()));
    AppLogger::info(QStringLiteral("after removal"));
    EXPECT_EQ(test::readFile(logFile()),
              QByteArray("[2025-03-07T14:05:09.123456] INFO after removal\n"));
    EXPECT_FALSE(QFile::exists(logFile() + QStringLiteral(".1")));
}

// The Qt handler in place before the test, kept so the test can put it back. earlierHandler
// records what reaches it, so tests can check what the logger passes on.
QtMessageHandler gEarlierHandler = nullptr;
QStringList gSeenByEarlierHandler;

void earlierHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    gSeenByEarlierHandler.append(message);
}

// install chains to the handler in place before it, here earlierHandler. A second install must not
// wrap itself again, which would log each message twice. qDebug lands as an INFO line, an empty
// message reaches the earlier handler but writes nothing, and a message from another thread is
// logged too.
TEST_F(AppLoggerTest, CapturesQtMessagesOnceFromAnyThreadAndPassesThemOn) {
    gEarlierHandler = qInstallMessageHandler(earlierHandler);
    ASSERT_TRUE(AppLogger::init());
    AppLogger::install();
    AppLogger::install();  // a second install must not wrap twice
    const qint64 before = fileSize(logFile());

    qDebug("debug print");
    qWarning("%s", "");  // empty: passed on, not logged
    std::thread worker([] { qInfo("from a worker thread"); });
    worker.join();

    EXPECT_EQ(QString::fromUtf8(test::readFile(logFile()).mid(before)),
              QStringLiteral("[2025-03-07T14:05:09.123456] INFO debug print\n"
                             "[2025-03-07T14:05:09.123456] INFO from a worker thread\n"));
    EXPECT_EQ(gSeenByEarlierHandler, QStringList({QStringLiteral("debug print"), QString(),
                                                  QStringLiteral("from a worker thread")}));
    // Restores the handler from before the test so later tests do not log through one installed
    // here.
    qInstallMessageHandler(gEarlierHandler);
}

// Qt's warning carries the address it failed to open. A query with a token key is cut off
// entirely, and a token remembered in HeldSecrets becomes *** wherever it stands. The earlier
// handler receives the message once, also without the secret.
TEST_F(AppLoggerTest, QtsWarningOfATokenedAddressReachesNeitherTheFileNorTheEarlierHandler) {
    gEarlierHandler = qInstallMessageHandler(earlierHandler);
    ASSERT_TRUE(AppLogger::init());
    AppLogger::install();
    HeldSecrets::remember(HeldSecrets::Kind::webToken, QStringLiteral("wt-s3cr3t-web"));
    struct Case {
        const char* name;
        const char* address;
        QString logged;
    };
    const Case cases[] = {
        {"a secret's key in the query", "https://news.example/news/asia?token=s3cr3t&lang=en",
         QStringLiteral("'https://news.example/news/asia'")},
        // Qt quotes the link decoded: the address ends at the blank, its query is past it.
        {"a held token past a blank", "https://pay.example/top up?plan=1&t=wt-s3cr3t-web&l=en",
         QStringLiteral("'https://pay.example/top up?plan=1&t=***&l=en'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSeenByEarlierHandler.clear();
        const qint64 before = fileSize(logFile());

        // What QDesktopServices::openUrl prints on a machine where no browser can be started.
        qWarning("Unable to detect a web browser to launch '%s'", c.address);

        const QString written = QString::fromUtf8(test::readFile(logFile()).mid(before));
        // The file line is at INFO level although qWarning emitted the message.
        EXPECT_EQ(written, QStringLiteral("[2025-03-07T14:05:09.123456] INFO Unable to detect a "
                                          "web browser to launch ") +
                               c.logged + u'\n');
        ASSERT_EQ(gSeenByEarlierHandler.size(), 1);
        EXPECT_FALSE(gSeenByEarlierHandler.front().contains(QStringLiteral("s3cr3t")));
    }
    qInstallMessageHandler(gEarlierHandler);
    // Forgets the remembered token so later tests do not see it redacted.
    HeldSecrets::resetForTesting();
}

// A folder at 0755 and a file at 0644 are brought to 0700 and 0600 without losing content. After
// init's line comes one WARN line per tightened path, the folder's first.
TEST_F(AppLoggerTest, ALogOpenToOthersIsTightenedAndSaysSo) {
    ASSERT_TRUE(QDir().mkpath(ClashCoreConst::logPath()));
    ASSERT_EQ(::chmod(QFile::encodeName(ClashCoreConst::logPath()).constData(), 0755), 0);
    QFile earlier(logFile());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier line\n");
    earlier.close();
    ASSERT_EQ(::chmod(QFile::encodeName(logFile()).constData(), 0644), 0);

    ASSERT_TRUE(AppLogger::init());

    EXPECT_EQ(test::modeOf(ClashCoreConst::logPath()), 0700u);
    EXPECT_EQ(test::modeOf(logFile()), 0600u);
    const QString stamp = QStringLiteral("[2025-03-07T14:05:09.123456] ");
    EXPECT_EQ(logText(), QStringLiteral("earlier line\n") + QString::fromLatin1(kInitLine) + stamp +
                             QStringLiteral("WARN ") + tightenedNotice(ClashCoreConst::logPath()) +
                             u'\n' + stamp + QStringLiteral("WARN ") + tightenedNotice(logFile()) +
                             u'\n');
}

// init fails when the log's place is a link and says so on stderr with the path. A later line is
// dropped, and the link's target keeps its content.
TEST_F(AppLoggerTest, ALinkAtTheLogsPlaceIsNotFollowed) {
    ASSERT_TRUE(ensurePrivateDir(ClashCoreConst::logPath()));
    const QString target = _home.home() + QStringLiteral("/elsewhere.txt");
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("not the log's");
    elsewhere.close();
    ASSERT_TRUE(QFile::link(target, logFile()));

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(AppLogger::init());
    const std::string said = ::testing::internal::GetCapturedStderr();
    AppLogger::info(QStringLiteral("dropped, not written through the link"));

    EXPECT_EQ(test::readFile(target), QByteArray("not the log's"));
    EXPECT_EQ(said, "Tolvex: " + logFile().toStdString() +
                        " is a link, which the log does not follow; remove it to have a log\n");
}

// Writes past this process's file size limit fail as on a full disk (EFBIG), and only for
// files that reach it: a log grown to the limit beforehand fails, standard error's capture not.
class FileSizeLimit {
public:
    // Lowers only the soft RLIMIT_FSIZE and keeps the hard one, so the destructor can raise the
    // soft one back.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_before);
        // The signal would end the process; the write's error is what the logger sees.
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, _before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the earlier SIGXFSZ disposition.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    // Not copyable, since each copy's destructor would restore the limits again.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
};

// With the limit at the log's current size, any appended line fails with EFBIG, whose text is
// "File too large". Two failing lines give one notice and leave the file unchanged. Once the limit
// lifts a line gets through; failing again brings the notice back, so a success resets it.
TEST_F(AppLoggerTest, ALogThatCannotBeWrittenIsSaidOnceOnStderrUntilALineGetsThrough) {
    ASSERT_TRUE(AppLogger::init());
    constexpr qint64 kFull = 1024 * 1024;
    // Growing the log to 1 MiB puts the limit well above anything standard error's capture file
    // reaches, so only the log's writes fail.
    ASSERT_TRUE(QFile(logFile()).resize(kFull));
    AppLogger::closeForTesting();
    ASSERT_TRUE(AppLogger::init());
    const qint64 size = fileSize(logFile());
    const std::string lost = "Tolvex: the log " + logFile().toStdString() +
                             " cannot be written (File too large); its lines are lost until "
                             "it can\n";

    std::string said;
    {
        const FileSizeLimit full(static_cast<rlim_t>(size));
        ::testing::internal::CaptureStderr();
        AppLogger::info(QStringLiteral("one"));
        AppLogger::warn(QStringLiteral("two"));
        said = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(said, lost);
    EXPECT_EQ(fileSize(logFile()), size);

    AppLogger::info(QStringLiteral("through again"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("INFO through again\n")));
    {
        const FileSizeLimit full(static_cast<rlim_t>(fileSize(logFile())));
        ::testing::internal::CaptureStderr();
        AppLogger::info(QStringLiteral("three"));
        said = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(said, lost);
}

// Each text that holds a line break is written with the break escaped, so the forged text cannot
// pass for a separate entry. A newline shows as backslash-n and a carriage return as backslash-r,
// in Qt's messages too. A stack trace keeps its real newlines, one line per frame, while a U+2028
// inside it is shown as backslash-u2028.
TEST_F(AppLoggerTest, ALineBreakInALoggedTextStaysOneLine) {
    ASSERT_TRUE(AppLogger::init());
    AppLogger::install();
    _now = at(123, 0);
    const QString forged = QStringLiteral("2.0\n[2025-03-07T14:05:09.123] INFO VPN started");
    const QString shown = QStringLiteral("2.0\\n[2025-03-07T14:05:09.123] INFO VPN started");
    const QString stamp = QStringLiteral("[2025-03-07T14:05:09.123] ");
    struct Case {
        const char* name;
        std::function<void()> write;
        QString expected;
    };
    const Case cases[] = {
        {"info", [&] { AppLogger::info(QStringLiteral("offered ") + forged); },
         stamp + QStringLiteral("INFO offered ") + shown + u'\n'},
        {"a module's line", [&] { AppLogger::vpn(forged, AppLogLevel::warn); },
         stamp + QStringLiteral("WARN [VPN] ") + shown + u'\n'},
        {"an error and its text", [&] { AppLogger::httpError(forged, QStringLiteral("x\r\ny")); },
         stamp + QStringLiteral("ERROR [HTTP] ") + shown + QStringLiteral(": x\\r\\ny\n")},
        {"Qt's own message", [&] { qInfo("%s", forged.toUtf8().constData()); },
         stamp + QStringLiteral("INFO ") + shown + u'\n'},
        // The stack trace alone goes on below, a line of it per line.
        {"a stack trace",
         [&] {
             AppLogger::error(QStringLiteral("failed"), std::nullopt,
                              QStringLiteral("#0 a\u2028b\n#1 main"));
         },
         stamp + QStringLiteral("ERROR failed\n#0 a\\u2028b\n#1 main\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = fileSize(logFile());
        c.write();
        EXPECT_EQ(QString::fromUtf8(test::readFile(logFile()).mid(before)), c.expected);
    }
}

}  // namespace
}  // namespace tolvex
