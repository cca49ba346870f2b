#include "channel/clash_start_result.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(ClashStartResultTest, ReadsTheKindOfEndFromWhatTheCoreReturned) {
    struct Case {
        std::optional<QString> returned;
        ClashStartResultKind kind;
        QString message;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned.value_or(QStringLiteral("<NULL>")).toStdString());
        const ClashStartResult result = ClashStartResult::fromFfiReturn(c.returned);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(toString(ClashStartResultKind::configError),
              QStringLiteral("ClashStartResultKind.configError"));
}

}  // namespace
}  // namespace tolvex
