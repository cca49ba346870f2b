#pragma once

#include <optional>
#include <ostream>

#include <QtGlobal>

namespace tolvex::test {

// What a process holds at one moment, as the kernel counts it: open descriptors
// (/proc/<pid>/fd), threads (/proc/<pid>/task) and resident memory (VmRSS of
// /proc/<pid>/status); for this process also its live QObjects, once they are counted.
struct ProcessResources {
    int descriptors = 0;
    int threads = 0;
    qint64 residentKiB = 0;
    // None for another process, or before countQObjects().
    std::optional<qint64> qobjects;

    // AddressSanitizer keeps freed memory in quarantine, so resident memory grows with every
    // allocation there and says nothing about what the program holds.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kResidentMemoryCounts = false;
#else
    static constexpr bool kResidentMemoryCounts = true;
#endif

    // This process. Throws std::runtime_error when /proc cannot be read.
    static ProcessResources sample();
    // Another process of this user, such as the app run as a child.
    static ProcessResources sampleOf(qint64 pid);

    // From now on every QObject made in this process, on any thread, is counted until it is
    // destroyed. Call it before the QCoreApplication is made to count all of them; called later
    // the count is of those made since, less those destroyed since (objects older than the
    // call that go make it smaller), which still shows growth from one sample to the next.
    static void countQObjects();
};

void PrintTo(const ProcessResources& resources, std::ostream* out);

}  // namespace tolvex::test
