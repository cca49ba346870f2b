/*
 * Decides whether a text is a DNS host name by trimming one trailing dot, checking the total
 * length, then testing each dot-separated label for allowed characters, length and hyphen
 * placement; addresses are left to Qt's parser.
 */
#include "common/host_name.h"

#include <QHostAddress>

namespace tolvex {
namespace {

constexpr qsizetype kMaxNameLength = 253;
constexpr qsizetype kMaxLabelLength = 63;

bool isLabelCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_';
}

bool isLabel(QStringView label) {
    if (label.isEmpty() || label.size() > kMaxLabelLength || label.front() == u'-' ||
        label.back() == u'-') {
        return false;
    }
    for (QChar c : label) {
        if (!isLabelCharacter(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isHostName(const QString& text) {
    QStringView name(text);
    // The trailing dot of a fully qualified name is dropped first, so it does not yield an empty
    // last label.
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    if (name.isEmpty() || name.size() > kMaxNameLength) {
        return false;
    }
    // Empty labels, as in "a..b" or ".a", are kept by tokenize and then rejected by isLabel.
    for (QStringView label : name.tokenize(u'.')) {
        if (!isLabel(label)) {
            return false;
        }
    }
    return true;
}

bool isHostNameOrAddress(const QString& text) {
    return isHostName(text) || QHostAddress().setAddress(text);
}

}  // namespace tolvex
