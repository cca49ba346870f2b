/*
 * Tests NodeAuthStore, which keeps one credential per node id and, through getUsable, hands it
 * back only while it is more than five minutes from its expiry by the store's clock. The fixture's
 * clock returns the _now field, so a test moves time by assigning _now between calls. A credential
 * without an expiry stays usable however far the clock moves.
 */
#include "services/node_auth_store.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

const QDateTime kStoreTime = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);

NodeAuthCredential credential(qint64 nodeId, const char* password,
                              std::optional<QDateTime> expiresAt = std::nullopt) {
    return {.nodeId = nodeId, .password = QString::fromUtf8(password), .expiresAt = expiresAt};
}

class NodeAuthStoreTest : public ::testing::Test {
protected:
    QDateTime _now = kStoreTime;
    // The lambda captures this, so each later assignment to _now is what the store reads next.
    NodeAuthStore _store{[this] { return _now; }};
};

TEST_F(NodeAuthStoreTest, GivesACredentialUntilFiveMinutesBeforeItExpires) {
    _store.put(credential(1, "six", kStoreTime.addSecs(6 * 60)));
    // Expiring four minutes after the store time, this one is already inside the five-minute
    // margin and is never usable.
    _store.put(credential(2, "four", kStoreTime.addSecs(4 * 60)));
    _store.put(credential(3, "lasting"));

    EXPECT_EQ(_store.getUsable(1)->password, QStringLiteral("six"));
    EXPECT_FALSE(_store.getUsable(2).has_value());
    EXPECT_EQ(_store.getUsable(3)->password, QStringLiteral("lasting"));

    // Now credential 1 has exactly five minutes left, which counts as stale.
    _now = kStoreTime.addSecs(60);
    EXPECT_FALSE(_store.getUsable(1).has_value());
    _now = kStoreTime.addYears(10);
    EXPECT_EQ(_store.getUsable(3)->password, QStringLiteral("lasting"));
}

TEST_F(NodeAuthStoreTest, DropsACredentialItFindsStale) {
    _store.put(credential(1, "pw", kStoreTime.addSecs(60)));
    EXPECT_FALSE(_store.getUsable(1).has_value());
    // Gone, not merely hidden: turning the clock back does not bring it back.
    _now = kStoreTime.addDays(-1);
    EXPECT_FALSE(_store.getUsable(1).has_value());
}

TEST_F(NodeAuthStoreTest, KeepsOneCredentialPerNodeAndIgnoresOnesWithoutAPassword) {
    _store.put(credential(1, "first"));
    _store.put(credential(1, "second"));
    // The empty password does not replace "second", and node 2's empty one leaves nothing stored.
    _store.put(credential(1, ""));
    _store.put(credential(2, ""));

    EXPECT_EQ(_store.getUsable(1)->password, QStringLiteral("second"));
    EXPECT_FALSE(_store.getUsable(2).has_value());
    EXPECT_FALSE(_store.getUsable(99).has_value());
}

}  // namespace
}  // namespace tolvex
