/*
 * Rethrows a stored failure to recover its text, and checks for WholeTextError before what(),
 * since what() stops at an embedded NUL.
 */
#include "common/error_text.h"

namespace tolvex {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (const auto* whole = dynamic_cast<const WholeTextError*>(&e)) {
            return whole->wholeText();
        }
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace tolvex
