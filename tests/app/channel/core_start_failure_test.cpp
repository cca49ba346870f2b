/*
 * Checks that portInUseIn picks out the port of an "address already in use" failure text. The test
 * runs a table of core start-failure messages, each paired with the port expected or with none,
 * and compares the function's result for every one.
 */
#include "channel/core_start_failure.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(CoreStartFailure, ThePortInUseIsTheLastOneNamedBeforeTheBindFailure) {
    // Each case pairs a failure text with its expected port. The nullopt cases cover a port named
    // only after the words, a different error, port 0, ports past 65535 and a text that names no
    // port.
    const std::pair<const char*, std::optional<quint16>> cases[] = {
        {"stand-in core: cannot listen on mixed port 127.0.0.1:7890: Address already in use",
         7890},
        {"start service: listen tcp 127.0.0.1:17890: bind: address already in use", 17890},
        {"failed to bind [::1]:9090: Address already in use (os error 48)", 9090},
        // Only a port named before the words counts: one after them is about something else.
        {"address already in use; retry on 127.0.0.1:7891", std::nullopt},
        {"listen tcp 127.0.0.1:7890: bind: permission denied", std::nullopt},
        {"listen tcp 127.0.0.1:0: bind: address already in use", std::nullopt},
        {"listen tcp 127.0.0.1:65536: bind: address already in use", std::nullopt},
        {"listen tcp 127.0.0.1:123456: bind: address already in use", std::nullopt},
        {"bind: address already in use", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [failure, port] : cases) {
        SCOPED_TRACE(failure);
        EXPECT_EQ(portInUseIn(QString::fromUtf8(failure)), port);
    }
    // Digits of another script are no port number.
    EXPECT_EQ(portInUseIn(QStringLiteral("listen 127.0.0.1:\u0667\u0668\u0669\u0660: address "
                                         "already in use")),
              std::nullopt);
}

}  // namespace
}  // namespace tolvex
