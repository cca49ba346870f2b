#include "road/process_resources.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tolvex::test {
namespace {

int entriesIn(const char* folder) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    if (error) {
        throw std::runtime_error(std::string("cannot list ") + folder + ": " + error.message());
    }
    return count;
}

qint64 readResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6));  // "VmRSS:     12345 kB"
        }
    }
    throw std::runtime_error("no VmRSS in /proc/self/status");
}

}  // namespace

ProcessResources ProcessResources::sample() {
    ProcessResources resources;
    // The listing's own descriptor is open while it counts; it is not the process's.
    resources.descriptors = entriesIn("/proc/self/fd") - 1;
    resources.threads = entriesIn("/proc/self/task");
    resources.residentKiB = readResidentKiB();
    return resources;
}

void PrintTo(const ProcessResources& resources, std::ostream* out) {
    *out << resources.descriptors << " descriptors, " << resources.threads << " threads, "
         << resources.residentKiB << " KiB resident";
}

}  // namespace tolvex::test
