#include "assets/asset_paths.h"

#include <QFile>

#include "utils/country_display.h"

namespace tolvex {

QString flagResource(const std::optional<QString>& area) {
    const std::optional<QString> code = normalizeAreaCode(area);
    if (!code || code->isEmpty()) {
        return {};
    }
    // The resources hold a flag for each country of the country table that the flag package
    // draws, so whether the file is there is the whole answer ("AUTO" and "ZZ" are not).
    const QString path =
        QStringLiteral(":/assets/flags/") + code->toLower() + QStringLiteral(".svg");
    return QFile::exists(path) ? path : QString();
}

}  // namespace tolvex
