/*
 * Checks that ClashStartResult::fromFfiReturn turns the core's raw return into a kind and a
 * trimmed message. A null return is a panic, and empty or whitespace-only text is a success. Text
 * with "null pointer" in lower case is a configError, and any other text is a startFailure. Very
 * long text is cut to kMaxOutsideTextLength characters plus an ellipsis, but the kind is still
 * judged from the whole text.
 */
#include "channel/clash_start_result.h"

#include <gtest/gtest.h>

#include "common/outside_text.h"

namespace tolvex {
namespace {

TEST(ClashStartResultTest, ReadsTheKindOfEndFromWhatTheCoreReturned) {
    struct Case {
        std::optional<QString> returned;
        ClashStartResultKind kind;
        QString message;
    };
    // In the last case the words " null pointer" lie past the cut, so getting configError shows
    // the kind is read before truncation.
    const Case cases[] = {
        {std::nullopt, ClashStartResultKind::panic,
         QStringLiteral("clash core panic (caught by catch_unwind, FFI returned null)")},
        {QString(), ClashStartResultKind::success, QString()},
        {QStringLiteral(" \n\t\r\n "), ClashStartResultKind::success, QString()},
        {QStringLiteral("  parse config: null pointer dereference\n"),
         ClashStartResultKind::configError,
         QStringLiteral("parse config: null pointer dereference")},
        {QStringLiteral("Null Pointer"), ClashStartResultKind::startFailure,
         QStringLiteral("Null Pointer")},
        {QStringLiteral("\tbind 127.0.0.1:9090: address in use \n"),
         ClashStartResultKind::startFailure, QStringLiteral("bind 127.0.0.1:9090: address in use")},
        // It goes into the log several times per connect; the kind is read from all of it.
        {QString(1024 * 1024, u'e'), ClashStartResultKind::startFailure,
         QString(kMaxOutsideTextLength, u'e') + QChar(0x2026)},
        {QString(1024 * 1024, u'e') + QStringLiteral(" null pointer"),
         ClashStartResultKind::configError, QString(kMaxOutsideTextLength, u'e') + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned.value_or(QStringLiteral("<NULL>")).first(80).toStdString());
        const ClashStartResult result = ClashStartResult::fromFfiReturn(c.returned);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.message, c.message);
    }
    // toString names an enum value as its type name, a dot, then the value.
    EXPECT_EQ(toString(ClashStartResultKind::configError),
              QStringLiteral("ClashStartResultKind.configError"));
}

}  // namespace
}  // namespace tolvex
