#include "road/process_resources.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <QObject>

// Qt Core's hooks for tools that follow objects: the table is exported, its layout (a version,
// the table's size, Qt's version, then the callbacks on making and destroying an object) is
// kept stable for those tools.
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace tolvex::test {
namespace {

constexpr int kHookDataSize = 1;
constexpr int kAddQObject = 3;
constexpr int kRemoveQObject = 4;

using ObjectCallback = void (*)(QObject*);

std::atomic<qint64> liveQObjects{0};
std::atomic<bool> counting{false};
// Whatever a tool had hooked before us still hears every object.
ObjectCallback previousAdd = nullptr;
ObjectCallback previousRemove = nullptr;

void objectMade(QObject* object) {
    liveQObjects.fetch_add(1, std::memory_order_relaxed);
    if (previousAdd != nullptr) {
        previousAdd(object);
    }
}

void objectDestroyed(QObject* object) {
    liveQObjects.fetch_sub(1, std::memory_order_relaxed);
    if (previousRemove != nullptr) {
        previousRemove(object);
    }
}

std::string procPath(const std::string& process, const char* entry) {
    return "/proc/" + process + "/" + entry;
}

int entriesIn(const std::string& folder) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    if (error) {
        throw std::runtime_error("cannot list " + folder + ": " + error.message());
    }
    return count;
}

qint64 readResidentKiB(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6));  // "VmRSS:     12345 kB"
        }
    }
    throw std::runtime_error("no VmRSS in " + statusPath);
}

ProcessResources sampleProc(const std::string& process) {
    ProcessResources resources;
    resources.descriptors = entriesIn(procPath(process, "fd"));
    resources.threads = entriesIn(procPath(process, "task"));
    resources.residentKiB = readResidentKiB(procPath(process, "status"));
    return resources;
}

}  // namespace

ProcessResources ProcessResources::sample() {
    ProcessResources resources = sampleProc("self");
    // The listing's own descriptor is open while it counts; it is not the process's.
    resources.descriptors -= 1;
    if (counting.load()) {
        resources.qobjects = liveQObjects.load();
    }
    return resources;
}

ProcessResources ProcessResources::sampleOf(qint64 pid) {
    return sampleProc(std::to_string(pid));
}

void ProcessResources::countQObjects() {
    if (counting.exchange(true)) {
        return;
    }
    if (qtHookData[kHookDataSize] <= quintptr(kRemoveQObject)) {
        throw std::runtime_error("this Qt Core has no hooks for following objects");
    }
    previousAdd = reinterpret_cast<ObjectCallback>(qtHookData[kAddQObject]);
    previousRemove = reinterpret_cast<ObjectCallback>(qtHookData[kRemoveQObject]);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&objectMade);
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&objectDestroyed);
}

void PrintTo(const ProcessResources& resources, std::ostream* out) {
    *out << resources.descriptors << " descriptors, " << resources.threads << " threads, "
         << resources.residentKiB << " KiB resident";
    if (resources.qobjects) {
        *out << ", " << *resources.qobjects << " QObjects";
    }
}

}  // namespace tolvex::test
