/*
 * Checks hmacSha256Hex against six RFC 4231 cases. Each case's key and data go in, and the result
 * must equal the expected MAC as the same 64 lower-case hex characters, compared as a QString.
 */
#include "common/hmac_sha256.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// RFC 4231's test cases for HMAC-SHA-256 (case 5, a truncated output, does not apply).
TEST(HmacSha256Test, MatchesTheRfc4231Vectors) {
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray data;
        const char* mac;
    };
    // Case 4's key is the 25 bytes 0x01 through 0x19 in order. The loop stops once byte passes
    // 0x19.
    QByteArray countingKey;
    for (char byte = 0x01; byte <= 0x19; ++byte) {
        countingKey.append(byte);
    }
    // Keys range from 4 bytes to 131. A 131-byte key exceeds SHA-256's 64-byte block, so cases 6
    // and 7 take the path that hashes the key first.
    const Case cases[] = {
        {"1", QByteArray(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2: a key shorter than the output", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", countingKey, QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"6: a key longer than the block is hashed first", QByteArray(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7: long key and long data", QByteArray(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the message, and EXPECT_EQ lets the remaining cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hmacSha256Hex(c.key, c.data), QString::fromLatin1(c.mac));
    }
}

}  // namespace
}  // namespace tolvex
