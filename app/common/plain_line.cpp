/*
 * The length is checked first, so an overlong text is refused without scanning its characters.
 */
#include "common/plain_line.h"

#include <algorithm>

namespace tolvex {

bool isPlainLine(QStringView text, qsizetype maxLength) {
    return text.size() <= maxLength && std::none_of(text.begin(), text.end(), isControlOrLineBreak);
}

}  // namespace tolvex
