#pragma once

#include <ostream>

#include <QtGlobal>

namespace tolvex::test {

// What this process holds at one moment, as the kernel counts it: open descriptors
// (/proc/self/fd), threads (/proc/self/task) and resident memory (VmRSS of /proc/self/status).
struct ProcessResources {
    int descriptors = 0;
    int threads = 0;
    qint64 residentKiB = 0;

    // Throws std::runtime_error when /proc cannot be read.
    static ProcessResources sample();
};

void PrintTo(const ProcessResources& resources, std::ostream* out);

}  // namespace tolvex::test
