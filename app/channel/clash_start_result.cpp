#include "channel/clash_start_result.h"

#include "common/outside_text.h"

namespace tolvex {

QString name(ClashStartResultKind kind) {
    switch (kind) {
        case ClashStartResultKind::success:
            return QStringLiteral("success");
        case ClashStartResultKind::configError:
            return QStringLiteral("configError");
        case ClashStartResultKind::panic:
            return QStringLiteral("panic");
        case ClashStartResultKind::startFailure:
            return QStringLiteral("startFailure");
    }
    return QStringLiteral("startFailure");
}

QString toString(ClashStartResultKind kind) {
    return QStringLiteral("ClashStartResultKind.") + name(kind);
}

ClashStartResult ClashStartResult::fromFfiReturn(const std::optional<QString>& returned) {
    if (!returned) {
        return {ClashStartResultKind::panic,
                QStringLiteral("clash core panic (caught by catch_unwind, FFI returned null)")};
    }
    const QString text = returned->trimmed();
    if (text.isEmpty()) {
        return {ClashStartResultKind::success, QString()};
    }
    // The core reports a configuration it could not use as a null-pointer failure. The whole
    // text tells; only its start goes on into the log and the events.
    const ClashStartResultKind kind = text.contains(QStringLiteral("null pointer"))
                                          ? ClashStartResultKind::configError
                                          : ClashStartResultKind::startFailure;
    return {kind, shortenedOutsideText(text)};
}

}  // namespace tolvex
