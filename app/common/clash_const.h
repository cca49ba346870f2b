#pragma once

#include <QString>

namespace tolvex {

// Where the app keeps its files. The runtime folder is fixed once at start-up; every other
// path is derived from it on each call, so nothing stale is ever handed out.
class ClashCoreConst {
public:
    ClashCoreConst() = delete;

    // HOME (or "/tmp" when HOME is unset or empty) / Library / Application Support / com.tolvex.
    static QString runtimeDir();

    // The runtime folder in use. Reading it before it is set, or setting it twice, is a
    // programming error and throws std::logic_error.
    static QString appSupportPath();
    static void setAppSupportPath(const QString& path);

    static QString logPath();
    static QString coreLogPath();
    static QString configPath();
    static QString coreLogPathRelative();
    static QString name();
    static QString corePath();

    // Tests run several start-ups in one process; the product never calls this.
    static void resetForTesting();
};

}  // namespace tolvex
