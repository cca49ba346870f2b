#pragma once

#include <optional>

#include <QString>

namespace tolvex {

enum class ClashStartResultKind { success, configError, panic, startFailure };

// "success", "configError", ...: the bare name that events and logs carry.
QString name(ClashStartResultKind kind);
// "ClashStartResultKind.success", ...
QString toString(ClashStartResultKind kind);

// How one run of the core ended, read from what clash_start returned. The message is cut as
// every outside text is: it goes into the log several times per connect.
struct ClashStartResult {
    ClashStartResultKind kind = ClashStartResultKind::success;
    QString message;

    // `returned` is the result text, or nullopt when clash_start returned NULL.
    static ClashStartResult fromFfiReturn(const std::optional<QString>& returned);
};

}  // namespace tolvex
