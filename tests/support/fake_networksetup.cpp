/*
 * Drives the fake network settings tool entirely through files in its state folder. setServices
 * writes one numbered folder per service with one file per field, and services() reads them back.
 * addRule appends lines to a knobs file, and calls(), setCalls() and the pid lookups parse
 * calls.log. The folder is either a fresh temporary one into which the tool is linked, or one that
 * another instance owns. Every method reads or writes the files anew, so a test always sees the
 * tool's latest state and nothing is cached here.
 */
#include "support/fake_networksetup.h"

#include <array>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "fixture_paths.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

// Joins the fields of a rule line and splits the fields of a call record.
constexpr QChar kSeparator = QChar(0x1f);

// The fake's folder names per proxy, in the order of FakeService's fields.
const QStringList kProxyKinds = {QStringLiteral("web"), QStringLiteral("secureweb"),
                                 QStringLiteral("socksfirewall")};

// Throws on a failed open or a short write, so a test never runs against a half-written state
// file; Truncate makes a shorter value fully replace a longer one.
void writeFile(const QString& path, const QString& content) {
    QFile file(path);
    const QByteArray bytes = content.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QString readText(const QString& path) {
    return QString::fromUtf8(readFile(path));
}

// Flags are stored as "1" or "0"; services() reads any other content as false.
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The order must match kProxyKinds, because both loops pair the two by index.
std::array<FakeProxy*, 3> proxiesOf(FakeService& service) {
    return {&service.web, &service.secureWeb, &service.socks};
}

}  // namespace

void PrintTo(const FakeProxy& proxy, std::ostream* out) {
    *out << (proxy.enabled ? "on " : "off ") << proxy.server.toStdString() << ':' << proxy.port
         << (proxy.authenticated ? " (authenticated)" : "");
}

void PrintTo(const FakeService& service, std::ostream* out) {
    *out << '"' << service.name.toStdString() << '"' << (service.enabled ? "" : " (disabled)")
         << " web ";
    PrintTo(service.web, out);
    *out << ", secure web ";
    PrintTo(service.secureWeb, out);
    *out << ", socks ";
    PrintTo(service.socks, out);
    *out << ", auto " << (service.autoProxyEnabled ? "on " : "off ")
         << service.autoProxyUrl.toStdString();
}

// The temporary folder is built first so that _folder and the environment variable can name it;
// this relies on the members being declared in this same order.
FakeNetworksetup::FakeNetworksetup()
    : _ownFolder(std::in_place),
      _folder(_ownFolder->path()),
      _stateVariable("FAKE_NETWORKSETUP_STATE_DIR", QFile::encodeName(_folder)) {
    // Checked only once the members exist, since the initializer list cannot test it; the tool
    // link then goes into the folder.
    if (!_ownFolder->isValid()) {
        throw std::runtime_error("cannot set up the fake networksetup folder");
    }
    installTool();
}

// Adopts an existing folder without creating, linking or owning anything, so the folder outlives
// this object.
FakeNetworksetup::FakeNetworksetup(const QString& folder)
    : _folder(folder), _stateVariable("FAKE_NETWORKSETUP_STATE_DIR", QFile::encodeName(folder)) {}

QString FakeNetworksetup::folder() const {
    return _folder;
}

QString FakeNetworksetup::toolPath() const {
    return _file(QStringLiteral("networksetup"));
}

// The apply bound and the read-or-restore bound both get the same timeout.
NetworksetupTool FakeNetworksetup::tool(std::chrono::milliseconds timeout) const {
    return NetworksetupTool(toolPath(), {.apply = timeout, .readOrRestore = timeout});
}

void FakeNetworksetup::setServices(const std::vector<FakeService>& services) {
    // Earlier services are wiped first, so the folder holds exactly the given list.
    QDir(_file(QStringLiteral("service"))).removeRecursively();
    int number = 0;
    // Taken by value because proxiesOf needs non-const access to the fields.
    for (FakeService service : services) {
        const QString folder =
            _file(QStringLiteral("service/%1").arg(++number, 3, 10, QLatin1Char('0')));
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("cannot create " + folder.toStdString());
        }
        const auto put = [&folder](const QString& name, const QString& value) {
            writeFile(folder + QLatin1Char('/') + name, value);
        };
        put(QStringLiteral("name"), service.name);
        put(QStringLiteral("enabled"), flag(service.enabled));
        const auto proxies = proxiesOf(service);
        for (qsizetype i = 0; i < kProxyKinds.size(); ++i) {
            const QString& kind = kProxyKinds[i];
            put(kind + QStringLiteral(".enabled"), flag(proxies[i]->enabled));
            put(kind + QStringLiteral(".server"), proxies[i]->server);
            put(kind + QStringLiteral(".port"), QString::number(proxies[i]->port));
            put(kind + QStringLiteral(".authenticated"), flag(proxies[i]->authenticated));
        }
        put(QStringLiteral("autoproxy.enabled"), flag(service.autoProxyEnabled));
        put(QStringLiteral("autoproxy.url"), service.autoProxyUrl);
    }
}

std::vector<FakeService> FakeNetworksetup::services() const {
    std::vector<FakeService> services;
    const QDir root(_file(QStringLiteral("service")));
    // QDir::Name sorts the numbered folders, so services come back in the order setServices wrote
    // them.
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = root.filePath(entry) + QLatin1Char('/');
        const auto get = [&folder](const QString& name) { return readText(folder + name); };
        FakeService service;
        service.name = get(QStringLiteral("name"));
        service.enabled = get(QStringLiteral("enabled")) == flag(true);
        const auto proxies = proxiesOf(service);
        for (qsizetype i = 0; i < kProxyKinds.size(); ++i) {
            const QString& kind = kProxyKinds[i];
            proxies[i]->enabled = get(kind + QStringLiteral(".enabled")) == flag(true);
            proxies[i]->server = get(kind + QStringLiteral(".server"));
            // A port file that does not hold a number reads as 0 through toInt().
            proxies[i]->port = get(kind + QStringLiteral(".port")).toInt();
            proxies[i]->authenticated = get(kind + QStringLiteral(".authenticated")) == flag(true);
        }
        service.autoProxyEnabled = get(QStringLiteral("autoproxy.enabled")) == flag(true);
        service.autoProxyUrl = get(QStringLiteral("autoproxy.url"));
        services.push_back(service);
    }
    return services;
}

// Returns the first service with that name in folder order; a missing name throws rather than
// returning an empty service.
FakeService FakeNetworksetup::service(const QString& name) const {
    for (const FakeService& service : services()) {
        if (service.name == name) {
            return service;
        }
    }
    throw std::runtime_error("the fake networksetup has no service " + name.toStdString());
}

void FakeNetworksetup::addRule(const QString& verb, const QString& action, const QString& service,
                               const QString& gate) {
    // Fields are stored as verb, service, action, gate, which is not the parameter order. An
    // omitted service or gate still keeps its field: addRule("-getwebproxy", "hang") stores four
    // fields with the second and fourth empty.
    const QString rule = QStringList({verb, service, action, gate}).join(kSeparator);
    // The whole file is rewritten with the new line appended, so rules accumulate one per line
    // until clearRules() removes the file.
    writeFile(_file(QStringLiteral("knobs")),
              readText(_file(QStringLiteral("knobs"))) + rule + QLatin1Char('\n'));
}

void FakeNetworksetup::clearRules() {
    QFile::remove(_file(QStringLiteral("knobs")));
}

void FakeNetworksetup::setStandardUser(bool standard) {
    if (standard) {
        // The tool is steered by the file's presence alone, so its content is empty.
        writeFile(_file(QStringLiteral("standard_user")), QString());
    } else {
        QFile::remove(_file(QStringLiteral("standard_user")));
    }
}

void FakeNetworksetup::openGate(const QString& gate) {
    // The gate name is used directly as a file name in the folder, and the gate opens once that
    // file exists.
    writeFile(_file(gate), QString());
}

QList<QStringList> FakeNetworksetup::_callRecords() const {
    // Splitting on line breaks leaves a last element after the final break: it is empty when the
    // log ends cleanly and a partial record otherwise. Dropping it keeps only complete lines, so
    // "a\nb" yields just a.
    QStringList lines = readText(_file(QStringLiteral("calls.log"))).split(QLatin1Char('\n'));
    lines.removeLast();
    QList<QStringList> records;
    for (const QString& line : lines) {
        // The first field of each record is the run's process id and the rest are its arguments,
        // which is how calls() and the pid lookups read it.
        records.append(line.split(kSeparator));
    }
    return records;
}

QList<QStringList> FakeNetworksetup::calls() const {
    QList<QStringList> calls;
    for (const QStringList& record : _callRecords()) {
        calls.append(record.mid(1));
    }
    return calls;
}

QList<QStringList> FakeNetworksetup::setCalls() const {
    QList<QStringList> result;
    for (const QStringList& call : calls()) {
        // value(0) gives an empty string for a run without arguments, so such runs are skipped
        // instead of indexed out of range.
        if (call.value(0).startsWith(QStringLiteral("-set"))) {
            result.append(call);
        }
    }
    return result;
}

qint64 FakeNetworksetup::lastPid() const {
    const QList<QStringList> records = _callRecords();
    // -1 means no run is logged yet; a non-numeric id field would read as 0.
    return records.isEmpty() ? -1 : records.last().value(0).toLongLong();
}

qint64 FakeNetworksetup::lastPidOf(const QStringList& arguments) const {
    const QList<QStringList> records = _callRecords();
    // Walks backwards so the newest matching run wins; the arguments must match in full and in
    // order.
    for (auto record = records.crbegin(); record != records.crend(); ++record) {
        if (record->mid(1) == arguments) {
            return record->value(0).toLongLong();
        }
    }
    return -1;
}

void FakeNetworksetup::clearCalls() {
    QFile::remove(_file(QStringLiteral("calls.log")));
}

void FakeNetworksetup::removeTool() {
    QFile::remove(toolPath());
}

void FakeNetworksetup::installTool() {
    // A link, not a copy, so the fixture itself runs. QFile::link does not replace an existing
    // file, so installing twice without removeTool() throws.
    if (!QFile::link(QString::fromUtf8(fixtures::fakeNetworksetup), toolPath())) {
        throw std::runtime_error("cannot link the fake networksetup into its folder");
    }
}

void FakeNetworksetup::installToolUnderAScript() {
    // The link goes first because the script is written to the same path.
    removeTool();
    // The command after the fake keeps the shell from replacing itself with it.
    writeFileWithMode(toolPath(),
                      QStringLiteral("#!/bin/sh\n'%1' \"$@\"\nexit $?\n")
                          .arg(QString::fromUtf8(fixtures::fakeNetworksetup))
                          .toUtf8(),
                      0700);
}

QList<qint64> FakeNetworksetup::runningProcesses() const {
    // A run is recognised by the exact NAME=value entry in its environment, which it inherits and
    // hands on to its children.
    const QByteArray marker = "FAKE_NETWORKSETUP_STATE_DIR=" + QFile::encodeName(_folder);
    // This process carries the same variable, so it is left out.
    const QString self = QString::number(QCoreApplication::applicationPid());
    QList<qint64> running;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Entries under /proc that are not numbers are not processes.
        if (!isPid || entry == self) {
            continue;
        }
        const QList<QByteArray> environment =
            readFile(proc.filePath(entry + QStringLiteral("/environ"))).split('\0');
        if (environment.contains(marker)) {
            running.append(pid);
        }
    }
    return running;
}

QString FakeNetworksetup::_file(const QString& name) const {
    // Every state file is resolved inside the folder.
    return QDir(_folder).filePath(name);
}

}  // namespace tolvex::test
