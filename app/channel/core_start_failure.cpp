/*
 * Finds the port named in a core's "address already in use" failure text.
 */
#include "channel/core_start_failure.h"

#include <QRegularExpression>

namespace tolvex {

std::optional<quint16> portInUseIn(const QString& coreFailure) {
    const qsizetype inUse =
        coreFailure.indexOf(QLatin1String("address already in use"), 0, Qt::CaseInsensitive);
    if (inUse < 0) {
        return std::nullopt;
    }
    // The lookahead rejects a run of six or more digits outright, instead of matching its first
    // five.
    static const QRegularExpression kPort(QStringLiteral(R"(:([0-9]{1,5})(?![0-9]))"));
    std::optional<quint16> port;
    // Only the text before "address already in use" is searched. Each match overwrites the last,
    // so the last port wins; an out-of-range number such as ":0" or ":70000" resets the result to
    // none.
    for (const QRegularExpressionMatch& match : kPort.globalMatch(coreFailure.left(inUse))) {
        const uint number = match.captured(1).toUInt();
        port = number >= 1 && number <= 65535 ? std::optional(static_cast<quint16>(number))
                                               : std::nullopt;
    }
    return port;
}

}  // namespace tolvex
